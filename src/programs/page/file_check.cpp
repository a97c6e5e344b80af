#include "programs/page/file_check.h"

#include <algorithm>
#include <variant>

#include "conversion/dialogue.h"
#include "engine/changes_output.h"
#include "engine/release_words.h"
#include "engine/screen.h"
#include "engine/text_output.h"
#include "output/cat.h"
#include "output/quote.h"

namespace cnfconv::platform {
namespace {

std::string key_text(char key) { return {key}; }

// The release of the record the key reads, in the words of its version
// text where that reads as one ("2.3"), else as the range of its key.
std::string release_of(const check::FolderReport& report, char key) {
  const ConversionChoice& choice = *choice_for(key);
  const auto& version = report.cnf.version[check::key_index(key)];
  const bool plain = version && !version->empty() && version->front() >= '0' &&
                     version->front() <= '9' &&
                     std::all_of(version->begin(), version->end(), [](char c) {
                       return (c >= '0' && c <= '9') || c == '.' || (c >= 'a' && c <= 'z');
                     });
  return plain ? *version : cat(choice.first, " to ", choice.last);
}

// The key whose run, as cnfcheck found it, ends as the page's run did.
char key_that_ended(const check::FolderReport& report, int status, std::string_view report_line) {
  for (std::size_t i = 0; i < report.keys.size(); ++i) {
    if (report.keys[i].status == status && report.keys[i].report == report_line) {
      return kConversionChoices[i].key;
    }
  }
  return 0;
}

constexpr std::string_view kChooseBoth =
    "choose BRAXEL.CNF and BRAXEL.XLT together (both at once, or drop both on the page)";

}  // namespace

check::FolderReport check_files(MemoryFolder& folder) { return check::check_folder(folder); }

// The page names no folder, and shows UTF-8.
std::string check_text(const check::FolderReport& report) {
  return check::text_report(report, false, PosixNames(true));
}

std::string check_text(MemoryFolder& folder) { return check_text(check_files(folder)); }

std::string summary(const check::FolderReport& report) {
  const check::OldFile& cnf = report.cnf;
  if (cnf.facts.kind != FileKind::kRegular) {
    return cat("No ", text::kOldFileName, " among the chosen files: ", kChooseBoth, ".");
  }
  if (cnf.current) {
    return cat("Already a release ", kNewRelease,
               " record: nothing to convert. Keep this BRAXEL.CNF as it is.");
  }
  if (cnf.key == 0) {
    return cat("BRAXEL.CNF is ", counted(cnf.facts.size, "byte", "bytes"), ", ",
               check::no_release_record(),
               ": it is damaged or no BRAXEL record. Take it from a backup.");
  }
  const ConversionChoice& choice = *choice_for(cnf.key);
  const std::string record = cat("A release ", release_of(report, cnf.key), " record");
  const std::string press = cat("press ", key_text(cnf.key));
  if (report.converts) {
    return choice.reads_table ? cat(record, " with its table: ", press) : cat(record, ": ", press);
  }
  if (choice.reads_table && report.xlt.kind == FileKind::kMissing) {
    return cat(record, ", but its table BRAXEL.XLT was not chosen with it: ", kChooseBoth, ".");
  }
  if (choice.reads_table && report.table.invalid) {
    return cat(record, ", but line ", std::to_string(report.table.invalid->line),
               " of its table BRAXEL.XLT is not a number: correct the table first.");
  }
  std::string why = check::verdict(report);
  return cat(record, " that does not convert: ", why.substr(why.find(": ") + 2), ".");
}

std::string changes_summary(const check::FolderReport& report) {
  if (report.changes.empty()) {
    return "";
  }
  std::size_t kept = 0;
  bool table_kept = false;
  bool table_read = false;
  std::string version;
  std::size_t dropped = 0;
  std::size_t dropped_not_zero = 0;
  for (const RecordChange& change : report.changes) {
    if (const auto* carried = std::get_if<CarriedOver>(&change)) {
      kept += carried->new_range.size();
    } else if (const auto* table = std::get_if<InputTable>(&change)) {
      (table->carried ? table_kept : table_read) = true;
      kept += table->carried ? table->new_range.size() : 0;
    } else if (const auto* text = std::get_if<VersionCarried>(&change)) {
      version = text->new_text;
    } else if (const auto* gone = std::get_if<Dropped>(&change)) {
      dropped += gone->old_range.size();
      dropped_not_zero += gone->not_zero;
    }
  }
  return cat("The new record keeps ", counted(kept, "byte", "bytes"), " of the old one",
             table_kept ? " (its input table among them)" : "", " and its ",
             version.empty() ? std::string("version text, which is empty")
                             : cat("version \"", check::glyphs(version, true), "\""),
             table_read ? cat(", takes its input table from ", text::kTableFileName) : "",
             ", and drops ", counted(dropped, "byte", "bytes"), " of the old one (",
             dropped_not_zero == 0 ? std::string("all of them zero")
                                   : cat(std::to_string(dropped_not_zero), " of them not zero"),
             ").");
}

std::string changes_text(const check::FolderReport& report) {
  std::string out;
  for (const RecordChange& change : report.changes) {
    out += cat(check::change_line(change), "\n");
  }
  return out;
}

std::string unused_files(const MemoryFolder& folder, const check::FolderReport& report,
                         const std::vector<std::string>& replaced) {
  std::string out;
  for (const std::string& name : replaced) {
    const MemoryFile* used = folder.find(name);
    out += cat(name, ": not used: ", used != nullptr ? used->name : name,
               " was chosen too, and is the one used\n");
  }
  const bool table_read =
      report.cnf.key == 0 || choice_for(report.cnf.key)->reads_table || report.cnf.current;
  for (const MemoryFile& file : folder.files()) {
    if (file.made) {
      continue;
    }
    if (same_name(file.name, text::kNewFileName)) {
      out +=
          cat(file.name, ": not used: the run makes NEW.CNF anew, and the page keeps it apart\n");
    } else if (same_name(file.name, text::kTableFileName)) {
      if (!table_read) {
        out += cat(file.name, ": not used: a release ", choice_for(report.cnf.key)->first, " to ",
                   choice_for(report.cnf.key)->last, " record needs no table (key ",
                   key_text(report.cnf.key), " does not read it)\n");
      }
    } else if (!same_name(file.name, text::kOldFileName)) {
      out += cat(file.name, ": not used: the run reads only BRAXEL.CNF and BRAXEL.XLT\n");
    }
  }
  return out;
}

std::string after_run(const check::FolderReport& report, int status, std::string_view report_line) {
  const char wanted = report.cnf.key;
  switch (status) {
    case status::kDone:
      return "";
    case status::kTableNotOpened:
      if (wanted != 0 && !choice_for(wanted)->reads_table) {
        return cat("This is a release ", choice_for(wanted)->first, " to ",
                   choice_for(wanted)->last, " record: start again and press ", key_text(wanted),
                   ", which needs no table.");
      }
      return cat("BRAXEL.XLT was not chosen with BRAXEL.CNF: start again and ", kChooseBoth, ".");
    case status::kBreak:
      return "The run was interrupted: start again to convert.";
    case code::kFileNotFound:
      return cat("No BRAXEL.CNF was chosen: start again and ", kChooseBoth, ".");
    case code::kShortRead: {
      const char pressed = key_that_ended(report, status, report_line);
      if (wanted != 0 && pressed != 0 && pressed != wanted) {
        return cat("Key ", key_text(pressed), " was the wrong key: this BRAXEL.CNF is a release ",
                   release_of(report, wanted), " record. Start again and press ", key_text(wanted),
                   ".");
      }
      return cat(
          "BRAXEL.CNF is shorter than a whole record of the release that key converts: it is "
          "damaged, or of another release. Check its size (",
          check::size_for_each_key(), "), or take it from a backup.");
    }
    case code::kInvalidNumber:
      if (report.table.invalid) {
        return cat("Line ", std::to_string(report.table.invalid->line), " of BRAXEL.XLT holds '",
                   check::glyphs(report.table.invalid_token, true),
                   "', which is not a number. Correct that line (its first word must be a whole "
                   "number, such as 65 or $41), or take the table again from the release ",
                   check::table_releases(), " installation; then start again.");
      }
      return "An entry of BRAXEL.XLT is not a number: correct it, then start again.";
    default:
      break;
  }
  return cat("The run ended with status ", std::to_string(status),
             ": start again with other files.");
}

}  // namespace cnfconv::platform
