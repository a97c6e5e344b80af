#pragma once

// JSON text as both programs write it: one object per line, built field
// by field, with strings that show as themselves wherever they are printed.

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cnfconv {

// A JSON string of the UTF-8 text; a byte that is not part of valid UTF-8
// becomes U+FFFD.
std::string json_string(std::string_view text);
// The same, put at the end of `out`.
void append_json_string(std::string& out, std::string_view text);

// The bytes in base64 (RFC 4648, with padding): the lossless form of a
// name, which may hold bytes that are not UTF-8.
std::string base64(std::string_view bytes);

// One JSON object, field by field.
class JsonObject {
 public:
  JsonObject() = default;
  // One that takes about `size` bytes.
  explicit JsonObject(std::size_t size) { out_.reserve(size); }

  JsonObject& raw(std::string_view name, std::string_view value) {
    field(name).append(value);
    return *this;
  }
  JsonObject& text(std::string_view name, std::string_view value) {
    append_json_string(field(name), value);
    return *this;
  }
  // A string, or null when it is empty.
  JsonObject& text_or_null(std::string_view name, std::string_view value) {
    return value.empty() ? raw(name, "null") : text(name, value);
  }
  JsonObject& number(std::string_view name, std::uint64_t value) {
    std::array<char, 24> digits{};
    const char* const end = std::to_chars(digits.begin(), digits.end(), value).ptr;
    return raw(name,
               std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
  }
  JsonObject& number_or_null(std::string_view name, std::optional<std::uint64_t> value) {
    return value ? number(name, *value) : null(name);
  }
  JsonObject& boolean(std::string_view name, bool value) {
    return raw(name, value ? "true" : "false");
  }
  JsonObject& null(std::string_view name) { return raw(name, "null"); }
  // A list of strings.
  template <typename Texts>
  JsonObject& texts(std::string_view name, const Texts& values) {
    std::string list = "[";
    for (const auto& value : values) {
      list.append(list.size() > 1 ? "," : "").append(json_string(value));
    }
    return raw(name, list + "]");
  }
  [[nodiscard]] std::string done() const& { return out_ + "}"; }
  [[nodiscard]] std::string done() && {
    out_ += '}';
    return std::move(out_);
  }

 private:
  // The object so far with the next field's name and its colon.  The
  // names are the program's own words, which need no escape.
  std::string& field(std::string_view name) {
    if (out_.size() > 1) {
      out_ += ',';
    }
    out_.append("\"").append(name).append("\":");
    return out_;
  }

  std::string out_ = "{";
};

}  // namespace cnfconv
