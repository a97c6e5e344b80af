#include "engine/text_output.h"

#include <string_view>

#include "conversion/dialogue.h"
#include "conversion/records.h"
#include "engine/changes_output.h"
#include "engine/release_words.h"
#include "engine/screen.h"
#include "output/cat.h"
#include "output/quote.h"

namespace cnfconv::check {
namespace {

// A text the run showed, as glyphs: nothing in it acts on a terminal.
std::string quoted(std::string_view text) { return cat("'", text, "'"); }

std::string place_text(const TextPlace& place) {
  return cat(std::to_string(place.line), ":", std::to_string(place.column));
}

// What a name leads to; for a regular file, its size.
std::string kind_text(const NameFacts& facts, const NameStyle& names) {
  switch (facts.kind) {
    case FileKind::kMissing:
      return facts.link.empty()
                 ? "missing"
                 : cat("a symbolic link to the missing ", names.quote(facts.link, true));
    case FileKind::kDirectory:
      return "a folder, no file";
    case FileKind::kFifo:
      return "a FIFO: cnfconv would read what its writer sends; not read here";
    case FileKind::kDevice:
      return "a device: cnfconv would read what it gives; not opened here";
    case FileKind::kSocket:
      return "a socket, no file";
    case FileKind::kUnreachable:
      return cat("cannot be followed: ", facts.problem);
    case FileKind::kRegular:
      break;
  }
  return counted(facts.size, "byte", "bytes");
}

std::string through_link(const NameFacts& facts, const NameStyle& names) {
  if (facts.link.empty() || facts.kind == FileKind::kMissing) {
    return "";
  }
  return cat(" (through a symbolic link to ", names.quote(facts.link, true), ")");
}

std::string meaning(const OldFile& cnf) {
  if (cnf.current) {
    return cat("a release ", kNewRelease, " record: nothing to convert");
  }
  if (cnf.key != 0) {
    const ConversionChoice& choice = *choice_for(cnf.key);
    return cat("a release ", choice.first, " to ", choice.last, " record: press ",
               std::string(1, cnf.key));
  }
  std::string whole;
  std::string short_of;
  for (std::size_t i = 0; i < kConversionChoices.size(); ++i) {
    (cnf.whole_record[i] ? whole : short_of) += kConversionChoices[i].key;
  }
  std::string out =
      whole.empty() ? std::string("no key reads a whole record")
      : short_of.empty()
          ? cat(keys_text(whole), whole.size() == 1 ? " reads" : " read", " a whole record")
          : cat(keys_text(whole), whole.size() == 1 ? " reads" : " read", " a whole record, ",
                keys_text(short_of), short_of.size() == 1 ? " does not" : " do not");
  return cat(out, ", and it matches ", no_release());
}

std::string cannot_open_text(FailureCode failure) {
  return cat("cnfconv cannot open it (code ", std::to_string(failure), ")");
}

std::string cnf_lines(const std::string& path, const OldFile& cnf, const NameStyle& names) {
  const std::string cannot_open = cannot_open_text(cnf.open_failure);
  const FileKind kind = cnf.facts.kind;
  const bool file = kind == FileKind::kRegular;
  if (!file && cnf.open_failure != code::kNone &&
      (kind == FileKind::kFifo || kind == FileKind::kDevice)) {
    return cat(path, ": ", kind == FileKind::kFifo ? "a FIFO" : "a device",
               through_link(cnf.facts, names), ": ", cannot_open, "\n");
  }
  std::string out = cat(path, ": ", kind_text(cnf.facts, names), through_link(cnf.facts, names));
  if (!file) {
    return out + "\n";
  }
  out += cat(": ", meaning(cnf));
  if (cnf.open_failure != code::kNone) {
    out += cat("; ", cannot_open);
  }
  out += "\n";
  for (std::size_t i = 0; i < cnf.version.size(); ++i) {
    if (cnf.version[i]) {
      out += cat(path, ": key ", std::string(1, kConversionChoices[i].key), " reads the version \"",
                 glyphs(*cnf.version[i], true), "\"\n");
    }
  }
  return out;
}

std::string entries_text(const TableFacts& table) {
  if (table.entries == 0) {
    return "no entries";
  }
  std::string out = counted(table.entries, "entry", "entries");
  if (table.first_entry && table.last_entry) {
    out += table.entries == 1 ? cat(", from line ", std::to_string(table.first_entry->line))
                              : cat(", from lines ", std::to_string(table.first_entry->line),
                                    " to ", std::to_string(table.last_entry->line));
  }
  return out;
}

std::string table_lines(const std::string& path, const NameFacts& xlt, const TableFacts& table,
                        const NameStyle& names) {
  if (xlt.kind == FileKind::kMissing && xlt.link.empty()) {
    return cat(path, ": missing; ", only_table_keys_read_it(), "\n");
  }
  if (xlt.kind == FileKind::kRegular && table.open_failure != code::kNone) {
    return cat(path, ": ", counted(xlt.size, "byte", "bytes"), through_link(xlt, names), ": ",
               cannot_open_text(table.open_failure), "\n");
  }
  if (xlt.kind != FileKind::kRegular || !table.read) {
    return cat(path, ": ", kind_text(xlt, names), through_link(xlt, names), "\n");
  }
  std::string out =
      cat(path, ": ", counted(xlt.size, "byte", "bytes"), through_link(xlt, names), ": ");
  if (table.invalid) {
    out += cat(entries_text(table), ", then one that is not a number\n");
    return out + cat(invalid_entry_text(path, table), "\n");
  }
  if (table.read_failure != code::kNone) {
    return out + cat("a read error (code ", std::to_string(table.read_failure), ") after ",
                     entries_text(table), "\n");
  }
  out += entries_text(table);
  if (table.entries < kTranslateTableSize) {
    out += cat("; fewer than 256 numbers: the other ",
               std::to_string(kTranslateTableSize - table.entries), " entries are 0");
  }
  out += "\n";
  if (table.mark && table.behind_mark > 0) {
    out += cat(path, ":", place_text(*table.mark), ": the end-of-file mark: the ",
               counted(table.behind_mark, "byte", "bytes"), " behind it are ignored\n");
  }
  if (table.unread_from_line) {
    out += cat(path, ":", std::to_string(*table.unread_from_line),
               ": never read from here on: the 256th entry is on line ",
               std::to_string(table.last_entry ? table.last_entry->line : 0), "\n");
  }
  return out;
}

std::string new_file_line(const std::string& path, const NewFile& file, const NameStyle& names) {
  switch (file.create.way) {
    case CreatePrediction::Way::kCreates:
      return cat(path, ": absent: the run creates it\n");
    case CreatePrediction::Way::kCreatesThroughLink:
      return cat(path, ": a symbolic link to the missing ", names.quote(file.facts.link, true),
                 ": the run creates ", names.quote(file.create.target, true), "\n");
    case CreatePrediction::Way::kReplaces:
      return cat(path, ": ", counted(file.facts.size, "byte", "bytes"),
                 through_link(file.facts, names), ": the run empties and replaces it\n");
    case CreatePrediction::Way::kRefused:
      return cat(path, ": ", file.create.reason, through_link(file.facts, names),
                 ": the create fails with code ", std::to_string(file.create.failure), "\n");
    case CreatePrediction::Way::kUnknown:
      break;
  }
  return cat(path, ": ", file.create.reason, ": where the create leads cannot be told\n");
}

std::string ending(const KeyOutcome& key) {
  switch (key.end) {
    case KeyOutcome::End::kCompleted:
      return "completed (status 0)";
    case KeyOutcome::End::kAborted:
      return cat(text::kXltMissing, " (status 1)");
    case KeyOutcome::End::kReport:
      return cat(key.report, " (status ", std::to_string(key.status), ")");
    case KeyOutcome::End::kBreak:
      return "interrupted (status 255)";
    case KeyOutcome::End::kDepends:
      break;
  }
  if (key.depends_kind == FileKind::kMissing) {
    return cat("depends on where ", key.depends_on, " leads: the run creates it after ",
               quoted(key.last_line));
  }
  const std::string_view what = key.depends_kind == FileKind::kFifo     ? "the FIFO "
                                : key.depends_kind == FileKind::kDevice ? "the device "
                                                                        : "the file ";
  return cat("depends on what ", what, key.depends_on, " gives: the run ",
             key.depends_at_open ? "opens" : "reads", " it after ", quoted(key.last_line));
}

}  // namespace

std::string invalid_entry_text(std::string_view path, const TableFacts& table) {
  return cat(path, ":", place_text(*table.invalid), ": '", glyphs(table.invalid_token, true),
             "' is not a number");
}

std::string verdict(const FolderReport& report) {
  if (!report.problem.empty()) {
    return cat("does not convert: ", report.problem);
  }
  if (report.cnf.current) {
    return cat("already release ", kNewRelease, ": nothing to convert");
  }
  if (report.cnf.key == 0) {
    return report.cnf.facts.kind == FileKind::kRegular
               ? cat("does not convert: BRAXEL.CNF matches ", no_release())
               : "does not convert: no BRAXEL.CNF to read";
  }
  const std::string key_name = cat("key ", std::string(1, report.cnf.key));
  if (report.converts) {
    return cat("converts with ", key_name);
  }
  const KeyOutcome& key = report.keys[key_index(report.cnf.key)];
  if (key.end == KeyOutcome::End::kDepends) {
    return cat("may not convert: ", key_name, " ", ending(key));
  }
  return cat("does not convert: ", key_name, " ends with ", ending(key));
}

std::string text_report(const FolderReport& report, bool folder_named, const NameStyle& names,
                        bool with_changes) {
  const std::string folder = folder_named ? report.folder : "";
  const std::string lead = folder.empty() ? "" : cat(names.quote(folder, false), ": ");
  if (!report.problem.empty()) {
    return cat(lead, verdict(report), "\n");
  }
  const auto path = [&](std::string_view name) {
    return names.quote(folder.empty() ? std::string(name) : names.join(folder, name), false);
  };
  const auto other_case = [&](std::string_view name) {
    std::string lines;
    for (const OtherCase& other : report.other_case) {
      if (other.wanted == name) {
        lines += cat(path(name), ": a file ", names.quote(other.found, true),
                     " is here; the run looks for ", name, "\n");
      }
    }
    return lines;
  };
  // A record converted already is told so first: a key's run would only
  // convert it again, into no record of any use.
  std::string out = report.cnf.current ? cat(lead, verdict(report), "\n") : "";
  out += cnf_lines(path(text::kOldFileName), report.cnf, names);
  out += other_case(text::kOldFileName);
  out += table_lines(path(text::kTableFileName), report.xlt, report.table, names);
  out += other_case(text::kTableFileName);
  out += new_file_line(path(text::kNewFileName), report.new_cnf, names);
  for (std::size_t i = 0; i < report.keys.size(); ++i) {
    out +=
        cat(lead, "key ", std::string(1, kConversionChoices[i].key), ": ", ending(report.keys[i]),
            report.cnf.current && report.keys[i].end == KeyOutcome::End::kCompleted
                ? cat("; it would convert the release ", kNewRelease,
                      " record again, into no record to use")
                : "",
            "\n");
  }
  if (with_changes) {
    for (const RecordChange& change : report.changes) {
      out += cat(lead, "key ", std::string(1, report.cnf.key), ": ", change_line(change), "\n");
    }
  }
  return report.cnf.current ? out : out + cat(lead, verdict(report), "\n");
}

}  // namespace cnfconv::check
