#pragma once

#include <cstddef>
#include <string>

#include "engine/folder_upgrade.h"
#include "output/quote.h"

namespace cnfconv::upgrade {

// One folder's line, for the user to read and for grep: the folder's name
// (quoted by `names` where the shell would not read it as it is), then what
// became of it, with its reason:
//   site7: upgraded from release 2.0 - 2.3 (key 1); the old record is BRAXEL.OLD
//   site9: skipped: BRAXEL.OLD exists
std::string text_line(const std::string& folder, const FolderOutcome& outcome, const Task& task,
                      const NameStyle& names);

// With Task::diff, the lines under an upgraded folder's line (in a dry run:
// one that would be upgraded): the account of its new record, a line a
// range, each indented by two spaces and ended by a line end:
//   site7: upgraded from release 2.0 - 2.3 (key 1); the old record is BRAXEL.OLD
//     carried over: old bytes 0-1059 to new bytes 0-1059 (1060 bytes)
//     ...
//     dropped: old bytes 1060-1362 (303 bytes, 302 not zero)
// Empty for any other folder, and without Task::diff.
std::string changes_text(const FolderOutcome& outcome, const Task& task);

// The same as one JSON object on one line, without the line end; its
// fields are described in cnfupgrade(1) and stay as they are.  With
// Task::diff it has "changes" too: the account, each object holding its
// line as "text"; null for a folder not upgraded.
std::string json_line(const std::string& folder, const FolderOutcome& outcome, const Task& task);

// How many folders came to each action, for the summary and the progress.
struct Tally {
  std::size_t upgraded = 0;
  std::size_t already = 0;
  std::size_t skipped = 0;
  std::size_t failed = 0;
  std::size_t undone = 0;
  std::size_t unsynced = 0;  // of those, the ones with a warning that not all is on the medium
  [[nodiscard]] std::size_t total() const { return upgraded + already + skipped + failed + undone; }
  void add(const FolderOutcome& outcome);
};

// "1 upgraded, 1 already, 1 skipped, 0 failed", as far as the tally goes.
std::string tally_text(const Tally& tally, const Task& task);

// "3 folders: 1 upgraded, 1 already, 1 skipped, 0 failed".
std::string summary_line(const Tally& tally, const Task& task);

}  // namespace cnfconv::upgrade
