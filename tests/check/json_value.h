#pragma once

// A small JSON reader for the tests: enough to check that every line
// cnfcheck --json writes is JSON, and to pick fields out of it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cnfconv::check::testing {

struct JsonValue {
  using Object = std::map<std::string, JsonValue>;
  using Array = std::vector<JsonValue>;
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value;

  [[nodiscard]] bool is_null() const { return std::holds_alternative<std::nullptr_t>(value); }
  // The member, or a null value when there is none.
  [[nodiscard]] const JsonValue& operator[](const std::string& name) const;
  [[nodiscard]] std::string text() const;  // "" unless a string
  [[nodiscard]] double number() const;     // 0 unless a number
  [[nodiscard]] bool boolean() const;      // false unless true
  [[nodiscard]] const Object* object() const { return std::get_if<Object>(&value); }
};

// The value the whole text holds, or nothing when it is not JSON (RFC 8259:
// one value, surrounded by nothing but white space).
std::optional<JsonValue> parse_json(std::string_view text);

}  // namespace cnfconv::check::testing
