// Prints the tables of the JSON fields of cnfcheck and cnfupgrade, one
// field a line, for tools/gen-docs.py, which makes the man pages' lists of
// fields from them:
//   PROGRAM <tab> DEPTH <tab> NAME <tab> TYPE <tab> WHEN <tab> MEANING
// DEPTH is 0 for a field of the folder's object, 1 for a field of an
// object within it, and so on, each line below the field it belongs to.
// WHEN is "always", "diff" (only with --diff) or the kind of object the
// field belongs to alone.

#include <iostream>
#include <span>
#include <string_view>

#include "engine/outcome_fields.h"
#include "engine/report_fields.h"

namespace {

using cnfconv::JsonField;

void print(std::string_view program, std::span<const JsonField> fields, int depth) {
  for (const JsonField& field : fields) {
    const std::string_view when = !field.only_for.empty()                          ? field.only_for
                                  : field.presence == cnfconv::Presence::kWithDiff ? "diff"
                                                                                   : "always";
    std::cout << program << '\t' << depth << '\t' << field.name << '\t' << field.type << '\t'
              << when << '\t' << field.meaning << '\n';
    print(program, field.fields, depth + 1);
  }
}

}  // namespace

int main() {
  print("cnfcheck", cnfconv::check::kCheckFields, 0);
  print("cnfupgrade", cnfconv::upgrade::kUpgradeFields, 0);
  return std::cout.flush() ? 0 : 1;
}
