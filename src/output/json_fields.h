#pragma once

// The fields of a program's JSON lines as data: one table per object, in
// the order the program writes them.  The writer takes its names from the
// table, the man page's list of fields is made from it (tools/gen-docs.py),
// and the contract tests hold each line the program writes against it.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace cnfconv {

// When an object has a field.
enum class Presence : std::uint8_t {
  kAlways,
  kWithDiff,  // only with --diff
};

struct JsonField {
  std::string_view name;
  // Its JSON types, as the man page gives them: "string", "number or
  // null", "array of strings", "object or null" ...
  std::string_view type;
  // What it holds, in one line; `code` spans are set in bold.
  std::string_view meaning;
  // An object's own fields, in their order; where `by_key` holds, the
  // fields of the object each key of the menu has.
  std::span<const JsonField> fields = {};
  // An object with a member for each key of the menu ("1", "2"), in the
  // menu's order.
  bool by_key = false;
  Presence presence = Presence::kAlways;
  // Where set: only in the objects whose first field, their kind, has
  // this value.
  std::string_view only_for = {};
};

// The name of the field `name` of `fields`: a name that is not in the
// table does not compile.
consteval std::string_view field_name(std::span<const JsonField> fields, std::string_view name) {
  for (const JsonField& field : fields) {
    if (field.name == name) {
      return field.name;
    }
  }
  throw std::logic_error("no such field in the table");
}

}  // namespace cnfconv
