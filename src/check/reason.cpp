/*
 * Turns the facts gathered about the translation table into one phrase, and stays empty for a key
 * whose run never reads the table.
 */
#include "check/reason.h"

#include "check/text_output.h"
#include "conversion/dialogue.h"
#include "output/cat.h"
#include "output/quote.h"

namespace cnfconv::check {

std::string failure_reason(const NameFacts& xlt, const TableFacts& table, char key) {
  const ConversionChoice* choice = choice_for(key);
  if (choice == nullptr || !choice->reads_table) {
    return "";
  }
  const std::string_view name = text::kTableFileName;
  if (table.invalid) {
    return invalid_entry_text(name, table);
  }
  if (table.read_failure != code::kNone) {
    return cat(name, ": a read error (code ", std::to_string(table.read_failure), ")");
  }
  // What the name leads to is told before the open failure, so that a missing file or a folder is
  // named as such and not by a bare code.
  switch (xlt.kind) {
    case FileKind::kMissing:
      return xlt.link.empty() ? cat(name, " is missing")
                              : cat(name, " is a symbolic link to the missing ",
                                    quote_name(xlt.link, false, true));
    case FileKind::kDirectory:
      return cat(name, " is a folder");
    case FileKind::kUnreachable:
      return cat(name, " cannot be followed: ", xlt.problem);
    default:
      break;
  }
  // A regular file gets here, since the switch has no phrase for it.
  if (table.open_failure != code::kNone) {
    return cat(name, " cannot be opened (code ", std::to_string(table.open_failure), ")");
  }
  return "";
}

}  // namespace cnfconv::check
