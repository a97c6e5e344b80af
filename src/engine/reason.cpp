#include "engine/reason.h"

#include "conversion/dialogue.h"
#include "engine/text_output.h"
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
  if (table.open_failure != code::kNone) {
    return cat(name, " cannot be opened (code ", std::to_string(table.open_failure), ")");
  }
  return "";
}

std::string lower_case_hint(Folder& folder, std::string_view name, const NameFacts& facts) {
  std::string lower(name);
  for (char& c : lower) {
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // On a system that tells the case of names apart, a lower-case name is
  // another file, which cnfconv would not open either.
  const NameFacts other = folder.facts(lower);
  return other.kind == FileKind::kMissing || other.id == facts.id
             ? ""
             : cat("there is a ", lower, ": rename it to upper case");
}

std::string failure_reason(Folder& folder, char key) {
  const NameFacts xlt = folder.facts(text::kTableFileName);
  std::string reason = failure_reason(xlt, table_facts(folder, text::kTableFileName), key);
  if (xlt.kind == FileKind::kMissing && xlt.link.empty() && !reason.empty()) {
    if (const std::string hint = lower_case_hint(folder, text::kTableFileName, xlt);
        !hint.empty()) {
      reason += cat(" (", hint, ")");
    }
  }
  return reason;
}

}  // namespace cnfconv::check
