#include "json_value.h"

#include <cstdlib>

namespace cnfconv::check::testing {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<JsonValue> document() {
    std::optional<JsonValue> value = parse_value();
    skip_space();
    if (!value || at_ != text_.size()) {
      return std::nullopt;
    }
    return value;
  }

 private:
  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool take(std::string_view word) {
    if (text_.substr(at_, word.size()) == word) {
      at_ += word.size();
      return true;
    }
    return false;
  }

  std::optional<JsonValue> parse_value() {
    skip_space();
    if (at_ == text_.size()) {
      return std::nullopt;
    }
    const char c = text_[at_];
    if (c == '{') {
      return parse_object();
    }
    if (c == '[') {
      return parse_array();
    }
    if (c == '"') {
      std::optional<std::string> s = parse_string();
      return s ? std::optional<JsonValue>(JsonValue{*s}) : std::nullopt;
    }
    if (take("null")) {
      return JsonValue{nullptr};
    }
    if (take("true")) {
      return JsonValue{true};
    }
    if (take("false")) {
      return JsonValue{false};
    }
    return parse_number();
  }

  std::optional<JsonValue> parse_number() {
    const std::size_t start = at_;
    take("-");
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      return std::nullopt;
    }
    if (take(".") && !digits()) {
      return std::nullopt;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (!take("+")) {
        take("-");
      }
      if (!digits()) {
        return std::nullopt;
      }
    }
    const std::string number(text_.substr(start, at_ - start));
    return JsonValue{std::strtod(number.c_str(), nullptr)};
  }
  bool digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      ++at_;
    }
    return at_ > start;
  }

  static void append_utf8(std::uint32_t cp, std::string& out) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  std::optional<std::uint32_t> hex4() {
    if (at_ + 4 > text_.size()) {
      return std::nullopt;
    }
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) {
        return std::nullopt;
      }
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
  }
  std::optional<std::string> parse_string() {
    ++at_;  // the opening quote
    std::string out;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') {
        return out;
      }
      if (c < 0x20) {
        return std::nullopt;  // control characters must be escaped
      }
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ == text_.size()) {
        return std::nullopt;
      }
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::optional<std::uint32_t> cp = hex4();
          if (!cp) {
            return std::nullopt;
          }
          if (*cp >= 0xD800 && *cp < 0xDC00) {
            if (!take("\\u")) {
              return std::nullopt;
            }
            const std::optional<std::uint32_t> low = hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
              return std::nullopt;
            }
            cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(*cp, out);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::optional<JsonValue> parse_array() {
    ++at_;
    JsonValue::Array items;
    skip_space();
    if (take("]")) {
      return JsonValue{items};
    }
    for (;;) {
      std::optional<JsonValue> item = parse_value();
      if (!item) {
        return std::nullopt;
      }
      items.push_back(*item);
      skip_space();
      if (take("]")) {
        return JsonValue{items};
      }
      if (!take(",")) {
        return std::nullopt;
      }
    }
  }

  std::optional<JsonValue> parse_object() {
    ++at_;
    JsonValue::Object members;
    skip_space();
    if (take("}")) {
      return JsonValue{members};
    }
    for (;;) {
      skip_space();
      if (at_ == text_.size() || text_[at_] != '"') {
        return std::nullopt;
      }
      std::optional<std::string> name = parse_string();
      skip_space();
      if (!name || !take(":")) {
        return std::nullopt;
      }
      std::optional<JsonValue> value = parse_value();
      if (!value || members.contains(*name)) {
        return std::nullopt;  // a name given twice is no stable field
      }
      members.emplace(*name, *value);
      skip_space();
      if (take("}")) {
        return JsonValue{members};
      }
      if (!take(",")) {
        return std::nullopt;
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

const JsonValue kNull{nullptr};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& name) const {
  const Object* members = object();
  if (members == nullptr) {
    return kNull;
  }
  const auto found = members->find(name);
  return found == members->end() ? kNull : found->second;
}

std::string JsonValue::text() const {
  const std::string* s = std::get_if<std::string>(&value);
  return s != nullptr ? *s : std::string();
}

double JsonValue::number() const {
  const double* d = std::get_if<double>(&value);
  return d != nullptr ? *d : 0;
}

bool JsonValue::boolean() const {
  const bool* b = std::get_if<bool>(&value);
  return b != nullptr && *b;
}

std::optional<JsonValue> parse_json(std::string_view text) { return Parser(text).document(); }

}  // namespace cnfconv::check::testing
