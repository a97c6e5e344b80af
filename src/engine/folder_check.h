#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion_choice.h"
#include "conversion/folder.h"
#include "conversion/record_changes.h"
#include "engine/table_facts.h"

namespace cnfconv::check {

// How a run of cnfconv with one key would end, found by that run itself.
struct KeyOutcome {
  enum class End : std::uint8_t {
    kCompleted,  // "Done." and the reminder, status 0
    kAborted,    // the table could not be opened, status 1
    kReport,     // the run-time error report
    kBreak,      // status 255
    kDepends,    // the run would wait for, or read on from, a FIFO or device
  };
  End end = End::kCompleted;
  int status = 0;
  std::string report;     // the report line without its CR LF; empty if none
  std::string last_line;  // the last line shown before the end, as UTF-8
  // For kDepends: the file the run would wait for or read from.
  std::string depends_on;
  FileKind depends_kind = FileKind::kMissing;
  bool depends_at_open = false;
  // NEW.CNF as the run leaves it: never created (or untouched), else its size.
  std::optional<std::size_t> new_size;
};

struct OldFile {
  NameFacts facts;
  // The characters of the version text each key carries over, as bytes,
  // in the menu's order; none where the file does not hold a whole record
  // for that key, or was not read.
  std::array<std::optional<std::string>, kConversionChoices.size()> version;
  std::array<bool, kConversionChoices.size()> whole_record{};
  char key = 0;                            // the key its size calls for, 0 for none
  bool current = false;                    // a record of the new release already
  FailureCode open_failure = code::kNone;  // what cnfconv's open of it gives
  // Its first bytes as read, up to the size of the largest old record.
  std::vector<std::uint8_t> head;
};

struct NewFile {
  NameFacts facts;
  CreatePrediction create;
};

// A name the run would not find, written in other letters: the run looks
// for its names in upper case, as MS-DOS wrote them.
struct OtherCase {
  std::string_view wanted;  // the name the run looks for
  std::string found;        // the name that is there instead
};

// Everything cnfcheck tells of one folder.
struct FolderReport {
  std::string folder;
  std::string problem;  // why the folder cannot be looked at; empty if it can
  OldFile cnf;
  NameFacts xlt;
  TableFacts table;
  NewFile new_cnf;
  std::array<KeyOutcome, kConversionChoices.size()> keys;  // in the menu's order
  std::vector<OtherCase> other_case;
  // Whether it converts with the key its BRAXEL.CNF calls for.
  bool converts = false;
  // When it does: what that conversion makes of the old record, range by
  // range.
  std::vector<RecordChange> changes;
};

// Whether the folder needs nothing more: it converts, or holds a record of
// the new release already.
inline bool needs_nothing(const FolderReport& report) {
  return report.converts || (report.problem.empty() && report.cnf.current);
}

// The place of the menu answer among kConversionChoices, and so among the
// keys of a report.
inline std::size_t key_index(char key) {
  return static_cast<std::size_t>(choice_for(key) - kConversionChoices.begin());
}

// Looks at the folder and runs the conversion there with each key, with
// nothing in the folder changed.  Its `folder` is left for the caller to
// name, as it shows the folder.
FolderReport check_folder(Folder& folder);

}  // namespace cnfconv::check
