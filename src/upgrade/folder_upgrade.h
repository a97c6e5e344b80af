#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/folder.h"
#include "conversion/record_changes.h"

namespace cnfconv::upgrade {

// The names cnfupgrade gives files, in the 8.3 form, so that the folder
// stays one that MS-DOS can use.
inline constexpr std::string_view kBackupName = "BRAXEL.OLD";
// The new record, until it is renamed over BRAXEL.CNF.
inline constexpr std::string_view kNewRecordName = "BRAXEL.$$$";
// A copy of the old record, until it is renamed to BRAXEL.OLD, where the
// file system gives a file one name only.
inline constexpr std::string_view kCopyName = "BRAXEL.$$O";

enum class Action : std::uint8_t {
  kUpgraded,     // BRAXEL.CNF is the new record, BRAXEL.OLD the old one
  kAlready,      // BRAXEL.CNF already is a release 3.1a record
  kSkipped,      // nothing changed, for `reason`
  kFailed,       // a step failed: `reason`, or the run's ending
  kUndone,       // BRAXEL.OLD is BRAXEL.CNF again
  kUnreachable,  // the folder cannot be looked at
};

struct Task {
  bool undo = false;     // put BRAXEL.OLD back instead
  bool dry_run = false;  // tell what would be done, changing nothing
  bool diff = false;     // also find what the conversion changes
};

// What became of one folder.  In a dry run the action is what a run
// would do.
struct FolderOutcome {
  Action action = Action::kSkipped;
  char key = 0;               // the key the conversion took; 0 when none ran
  std::optional<int> status;  // cnfconv's exit status of that conversion
  std::string report;         // its run-time error report, without CR LF
  std::string reason;         // why it was skipped or failed
  bool backup = false;        // BRAXEL.OLD holds the old record
  // With Task::diff, once the run in memory completed: what it made of the
  // old record, range by range.
  std::vector<RecordChange> changes;
};

// Upgrades the folder (or undoes the upgrade), so that at every instant
// BRAXEL.CNF holds the old record or the whole new one, and BRAXEL.OLD
// holds the old one whenever BRAXEL.CNF holds the new one.
FolderOutcome upgrade_folder(Folder& folder, const Task& task);

// The run's ending as cnfcheck words it: "Runtime error 106 at 0003:0001.
// (status 106)".
std::string ending_text(const FolderOutcome& outcome);

}  // namespace cnfconv::upgrade
