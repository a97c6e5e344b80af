#include "check/reason.h"

#include <span>

#include "check/screen.h"
#include "conversion/dialogue.h"
#include "output/cat.h"
#include "output/quote.h"

namespace cnfconv::check {

std::string failure_reason(const FolderReport& report, char key) {
  const ConversionChoice* choice = choice_for(key);
  if (choice == nullptr || !choice->reads_table) {
    return "";
  }
  const std::string_view name = text::kTableFileName;
  const TableFacts& table = report.table;
  if (table.invalid) {
    const std::span token(reinterpret_cast<const std::uint8_t*>(table.invalid_token.data()),
                          table.invalid_token.size());
    return cat(name, ":", std::to_string(table.invalid->line), ":",
               std::to_string(table.invalid->column), ": '", glyphs(token, true),
               "' is not a number");
  }
  if (table.read_failure != code::kNone) {
    return cat(name, ": a read error (code ", std::to_string(table.read_failure), ")");
  }
  switch (report.xlt.kind) {
    case FileKind::kMissing:
      return report.xlt.link.empty() ? cat(name, " is missing")
                                     : cat(name, " is a symbolic link to the missing ",
                                           quote_name(report.xlt.link, false, true));
    case FileKind::kDirectory:
      return cat(name, " is a folder");
    case FileKind::kUnreachable:
      return cat(name, " cannot be followed: ", report.xlt.problem);
    default:
      break;
  }
  if (table.open_failure != code::kNone) {
    return cat(name, " cannot be opened (code ", std::to_string(table.open_failure), ")");
  }
  return "";
}

}  // namespace cnfconv::check
