#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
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

// How long a folder's lock held by another process is waited for.
inline constexpr std::chrono::milliseconds kDefaultLockWait{10000};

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
  std::chrono::milliseconds lock_wait = kDefaultLockWait;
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
  // The files an earlier run left that this one removed (in a dry run:
  // would remove), as their own.
  std::vector<std::string> removed;
  // The action holds, but what it changed may not be on the medium yet:
  // why, or empty.
  std::string warning;
  // With Task::diff, once the run in memory completed: what it made of the
  // old record, range by range.
  std::vector<RecordChange> changes;
};

class FolderJob;

// One folder's upgrade (or its undo) in steps, so that the folders of a
// batch share their waits for the medium: the first step does all that
// needs no wait; a job that then waits (waiting()) goes on once what it
// wrote is on the medium, as often as it asks.  At every instant
// BRAXEL.CNF holds the old record or the whole new one, and BRAXEL.OLD
// holds the old one whenever BRAXEL.CNF holds the new one, on the medium
// too: whatever a power loss keeps of what was not yet synced.
class FolderUpgrade {
 public:
  FolderUpgrade(Folder& folder, const Task& task);
  FolderUpgrade(const FolderUpgrade&) = delete;
  FolderUpgrade& operator=(const FolderUpgrade&) = delete;
  FolderUpgrade(FolderUpgrade&&) noexcept;
  FolderUpgrade& operator=(FolderUpgrade&&) noexcept;
  ~FolderUpgrade();

  // `wait_for_lock`: a lock another process holds is waited for, as long
  // as the task says; else the job ends at once, busy().
  void start(bool wait_for_lock);
  // Whether another process held the folder's lock, which was not waited
  // for: the job is to be started again, waiting, once this process holds
  // no other folder's lock (two processes that each wait for a lock the
  // other holds would wait for ever).
  [[nodiscard]] bool busy() const;
  // Whether the job waits for what it wrote to be on the medium.
  [[nodiscard]] bool waiting() const;
  // The file system whose one-step sync the waiting job can go on after
  // (Folder::file_system()); nothing when it syncs its own folder.
  [[nodiscard]] std::optional<std::uint64_t> file_system() const;
  // Syncs the folder's file system in one step, for every job waiting on
  // it.
  Change sync_file_system();
  // Goes on: after `synced`, that one step, or with nothing after
  // syncing its own folder.
  void go_on(const std::optional<Change>& synced);
  [[nodiscard]] const FolderOutcome& outcome() const;

 private:
  std::unique_ptr<FolderJob> job_;
};

// The one-step syncs that waiting jobs go on after: one for each file
// system that has one, for all its folders at once, tried through them
// until one can.
std::map<std::uint64_t, Change> sync_file_systems(std::span<FolderUpgrade* const> waiting);
// Lets the job go on after its file system's sync among `synced`, or
// after a sync of its own folder where it has none.
void go_on_after(FolderUpgrade& job, const std::map<std::uint64_t, Change>& synced);

// The whole job for one folder.
FolderOutcome upgrade_folder(Folder& folder, const Task& task);

// The run's ending as cnfcheck words it: "Runtime error 106 at 0003:0001.
// (status 106)".
std::string ending_text(const FolderOutcome& outcome);

}  // namespace cnfconv::upgrade
