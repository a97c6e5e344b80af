// One folder's upgrade, step by step, as careful tools replace a file:
//
//   1. the new record is made by the real run into BRAXEL.$$$, a name
//      never in use (made exclusively), written and synced;
//   2. BRAXEL.CNF gets the second name BRAXEL.OLD (or, where the file
//      system has no second names, a synced copy is renamed to it, never
//      over an existing file);
//   3. BRAXEL.$$$ is renamed over BRAXEL.CNF, in one step;
//   4. the folder is synced.
//
// Killed anywhere, the folder holds the old record as BRAXEL.CNF, or the
// new one with the old as BRAXEL.OLD; the next run picks up what this one
// left (a BRAXEL.OLD that is BRAXEL.CNF, a BRAXEL.$$$).  Two runs in the
// same folder take turns by the folder's lock.

#include "upgrade/folder_upgrade.h"

#include <algorithm>
#include <span>
#include <vector>

#include "check/reason.h"
#include "check/recording_console.h"
#include "check/table_facts.h"
#include "conversion/conversion_choice.h"
#include "conversion/dialogue.h"
#include "conversion/records.h"
#include "conversion/run.h"
#include "output/cat.h"
#include "upgrade/run_files.h"

namespace cnfconv::upgrade {
namespace {

const ConversionChoice* choice_by_size(std::uint64_t size) {
  const auto* row =
      std::find_if(kConversionChoices.begin(), kConversionChoices.end(),
                   [size](const ConversionChoice& choice) { return choice.record_size == size; });
  return row == kConversionChoices.end() ? nullptr : row;
}

// What a name that is no regular file leads to, in a few words.
std::string kind_words(const NameFacts& facts) {
  switch (facts.kind) {
    case FileKind::kMissing:
      return facts.link.empty() ? "missing" : "a symbolic link to nothing";
    case FileKind::kDirectory:
      return "a folder";
    case FileKind::kFifo:
      return "a FIFO";
    case FileKind::kDevice:
      return "a device";
    case FileKind::kSocket:
      return "a socket";
    case FileKind::kUnreachable:
      return cat("cannot be followed: ", facts.problem);
    case FileKind::kRegular:
      break;
  }
  return counted(facts.size, "byte", "bytes");
}

std::string size_reason(std::string_view name, std::uint64_t size) {
  return cat(name, " is ", counted(size, "byte", "bytes"),
             ": neither release 2.x (1368) nor 3.x (2048)");
}

// The whole file, read as cnfcheck reads it; nothing when it cannot be,
// or when it holds more than `most` bytes.
std::optional<std::vector<std::uint8_t>> read_whole(Folder& folder, std::string_view name,
                                                    std::size_t most) {
  OpenPrediction opened = folder.open_read(name);
  if (opened.way != OpenPrediction::Way::kOpened) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(most + 1);
  const TransferResult read = opened.file.read_all(bytes);
  if (read.failure != code::kNone || read.count > most) {
    return std::nullopt;
  }
  bytes.resize(read.count);
  return bytes;
}

bool same_bytes(Folder& folder, std::string_view a, std::string_view b, std::size_t size) {
  const auto first = read_whole(folder, a, size);
  const auto second = read_whole(folder, b, size);
  return first && second && *first == *second;
}

class FolderJob {
 public:
  FolderJob(Folder& folder, const Task& task) : folder_(folder), task_(task) {}

  FolderOutcome upgrade();
  FolderOutcome undo();

 private:
  FolderOutcome skipped(std::string reason) {
    outcome_.action = Action::kSkipped;
    outcome_.reason = std::move(reason);
    return outcome_;
  }
  FolderOutcome failed(std::string reason) {
    outcome_.action = Action::kFailed;
    outcome_.reason = std::move(reason);
    return outcome_;
  }
  // Why BRAXEL.CNF cannot be read for the decision, or empty.
  std::string unusable_cnf(const NameFacts& cnf);
  // Removes a file an earlier run left; false (with the reason noted)
  // when something else is in the way.
  bool tidy(std::string_view name);
  bool run(RunFiles& files, char key);
  void remove_made(const RunFiles& files, std::string_view name);
  // Gives the old record the name BRAXEL.OLD; empty, or why it could not.
  // `made`: the file that has the name now.
  std::string keep_old(const NameFacts& cnf, bool& exists, FileId& made);

  Folder& folder_;
  const Task& task_;
  FolderOutcome outcome_;
};

std::string FolderJob::unusable_cnf(const NameFacts& cnf) {
  const std::string name(text::kOldFileName);
  if (cnf.kind == FileKind::kMissing && cnf.link.empty()) {
    // On a system that tells the case of names apart, a lower-case name
    // is another file, which cnfconv would not open either.
    const NameFacts lower = folder_.facts("braxel.cnf");
    return lower.kind == FileKind::kMissing || lower.id == cnf.id
               ? cat("no ", name)
               : cat("no ", name, " (there is a braxel.cnf: rename it to upper case)");
  }
  if (cnf.kind != FileKind::kRegular) {
    return cat(name, " is ", kind_words(cnf));
  }
  return "";
}

bool FolderJob::tidy(std::string_view name) {
  const NameFacts left = folder_.facts(name);
  if (left.kind == FileKind::kMissing && left.link.empty()) {
    return true;
  }
  if (left.kind != FileKind::kRegular || !left.link.empty()) {
    outcome_.reason =
        cat(name, " is in the way: ", kind_words(left), ", not a file cnfupgrade left");
    return false;
  }
  if (task_.dry_run) {
    return true;
  }
  const Change removed = folder_.remove(name, left.id);
  if (!removed.done()) {
    outcome_.reason = cat(name, ", left by an earlier run, cannot be removed: ", removed.problem);
    return false;
  }
  return true;
}

// The conversion, in-process, with the key given at the menu; an old file
// that is no regular file (a FIFO, a device) is not waited for.
bool FolderJob::run(RunFiles& files, char key) {
  outcome_.key = key;
  check::RecordingConsole console(static_cast<std::uint8_t>(key));
  check::RecordedReport report;
  try {
    outcome_.status = run_conversion(console, files, report);
  } catch (const check::Unpredictable& unpredictable) {
    outcome_.key = 0;
    outcome_.action = Action::kSkipped;
    outcome_.reason = cat(unpredictable.name, " is ",
                          unpredictable.kind == FileKind::kFifo ? "a FIFO" : "no regular file",
                          ": what the run would read depends on it");
    return false;
  }
  outcome_.report = check::without_line_end(report.line());
  if (*outcome_.status != status::kDone || !outcome_.report.empty()) {
    outcome_.action = Action::kFailed;
    outcome_.reason = files.problem();
    return false;
  }
  return true;
}

void FolderJob::remove_made(const RunFiles& files, std::string_view name) {
  if (files.made()) {
    if (const Change removed = folder_.remove(name, *files.made()); !removed.done()) {
      outcome_.reason +=
          cat(outcome_.reason.empty() ? "" : "; ", name, " cannot be removed: ", removed.problem);
    }
  }
}

// A second name where the file system has them; else a copy, written and
// synced before it gets its name, which it never takes from another file.
std::string FolderJob::keep_old(const NameFacts& cnf, bool& exists, FileId& made) {
  made = cnf.id;
  const Change linked = folder_.link(text::kOldFileName, kBackupName);
  exists = linked.failure == Change::Failure::kExists;
  if (linked.done() || linked.failure != Change::Failure::kNoHardLinks) {
    return linked.done() ? "" : cat(kBackupName, " cannot be made: ", linked.problem);
  }
  const auto bytes = read_whole(folder_, text::kOldFileName, cnf.size);
  if (!bytes || bytes->size() != cnf.size) {
    return cat(kBackupName, " cannot be made: ", text::kOldFileName, " changed while it was read");
  }
  const MadeFile copy = folder_.make_file(kCopyName, text::kOldFileName);
  if (!copy.change.done()) {
    return cat(kCopyName, " cannot be made: ", copy.change.problem);
  }
  const TransferResult written = folder_.write_made(copy.handle, *bytes);
  Finished finished = finish_made(folder_, copy.handle, kCopyName);
  std::string problem;
  if (written.failure != code::kNone || written.count != bytes->size()) {
    problem = short_write_text(kCopyName, written.count, bytes->size());
  } else if (!finished.problem.empty()) {
    problem = std::move(finished.problem);
  } else if (const Change named = folder_.rename(kCopyName, kBackupName, false); !named.done()) {
    exists = named.failure == Change::Failure::kExists;
    problem = cat(kBackupName, " cannot be made: ", named.problem);
  } else {
    made = copy.id;
    return "";
  }
  if (const Change removed = folder_.remove(kCopyName, copy.id); !removed.done()) {
    problem += cat("; ", kCopyName, " cannot be removed: ", removed.problem);
  }
  return problem;
}

FolderOutcome FolderJob::upgrade() {
  const NameFacts cnf = folder_.facts(text::kOldFileName);
  if (std::string why = unusable_cnf(cnf); !why.empty()) {
    return skipped(std::move(why));
  }
  const NameFacts old = folder_.facts(kBackupName);
  if (cnf.size == kNewRecordSize) {
    outcome_.action = Action::kAlready;
    outcome_.backup = old.kind == FileKind::kRegular;
    // A run killed after its rename leaves nothing; one of another kind
    // may have left its copy.
    if (!tidy(kNewRecordName) || !tidy(kCopyName)) {
      return failed(outcome_.reason);
    }
    return outcome_;
  }
  const ConversionChoice* choice = choice_by_size(cnf.size);
  if (choice == nullptr) {
    return skipped(size_reason(text::kOldFileName, cnf.size));
  }
  // A BRAXEL.OLD that is BRAXEL.CNF itself, or a copy of it, was made by a
  // run that ended before its rename: this run goes on from there.
  bool kept = false;
  if (old.kind != FileKind::kMissing || !old.link.empty()) {
    kept = old.kind == FileKind::kRegular && old.link.empty() &&
           (old.id == cnf.id || (old.size == cnf.size &&
                                 same_bytes(folder_, kBackupName, text::kOldFileName, cnf.size)));
    if (!kept) {
      return skipped(cat(kBackupName, " exists"));
    }
  }
  if (!tidy(kNewRecordName) || !tidy(kCopyName)) {
    return failed(outcome_.reason);
  }
  // The run in memory first: a folder whose run would not complete is
  // told so with nothing made in it, so that a second run leaves it as
  // the first did, down to its times.
  RunFiles in_memory(folder_, text::kOldFileName, "");
  if (!run(in_memory, choice->key)) {
    // The run in memory made nothing: only the table can tell more.
    if (outcome_.action == Action::kFailed) {
      outcome_.reason =
          check::failure_reason(folder_.facts(text::kTableFileName),
                                check::table_facts(folder_, text::kTableFileName), choice->key);
    }
    return outcome_;
  }
  if (task_.diff) {
    outcome_.changes = in_memory.changes(*choice);
  }
  if (task_.dry_run) {
    if (const CreatePrediction made = folder_.predict_create(kNewRecordName, {});
        made.way == CreatePrediction::Way::kRefused) {
      return failed(cat(kNewRecordName, " cannot be made: ", made.reason));
    }
    outcome_.action = Action::kUpgraded;
    return outcome_;
  }
  RunFiles files(folder_, text::kOldFileName, kNewRecordName);
  if (!run(files, choice->key)) {
    remove_made(files, kNewRecordName);
    return outcome_;
  }
  outcome_.action = Action::kUpgraded;
  FileId backup;
  if (!kept) {
    bool exists = false;
    if (std::string problem = keep_old(cnf, exists, backup); !problem.empty()) {
      outcome_ = exists ? skipped(cat(kBackupName, " exists")) : failed(std::move(problem));
      remove_made(files, kNewRecordName);
      return outcome_;
    }
  }
  if (const Change renamed = folder_.rename(kNewRecordName, text::kOldFileName, true);
      !renamed.done()) {
    outcome_ = failed(cat(text::kOldFileName, " cannot be replaced: ", renamed.problem));
    remove_made(files, kNewRecordName);
    if (!kept) {
      // The second name made above goes too: the folder is as it was.
      if (const Change removed = folder_.remove(kBackupName, backup); !removed.done()) {
        outcome_.reason += cat("; ", kBackupName, " stays");
      }
    }
    return outcome_;
  }
  outcome_.backup = true;
  if (const Change synced = folder_.sync(); !synced.done()) {
    return failed(cat("upgraded, but the folder cannot be synced: ", synced.problem));
  }
  return outcome_;
}

// Only where BRAXEL.CNF is still exactly what converting BRAXEL.OLD gives,
// so that nothing made or changed since is lost.
FolderOutcome FolderJob::undo() {
  const NameFacts old = folder_.facts(kBackupName);
  if (old.kind != FileKind::kRegular) {
    return skipped(old.kind == FileKind::kMissing && old.link.empty()
                       ? cat("no ", kBackupName)
                       : cat(kBackupName, " is ", kind_words(old)));
  }
  const ConversionChoice* choice = choice_by_size(old.size);
  if (choice == nullptr) {
    return skipped(size_reason(kBackupName, old.size));
  }
  const NameFacts cnf = folder_.facts(text::kOldFileName);
  if (std::string why = unusable_cnf(cnf); !why.empty()) {
    return skipped(std::move(why));
  }
  if (cnf.size != kNewRecordSize) {
    return skipped(cat(text::kOldFileName,
                       " is no release 3.1a record: ", counted(cnf.size, "byte", "bytes")));
  }
  RunFiles files(folder_, kBackupName, "");
  if (!run(files, choice->key)) {
    const std::string ending = ending_text(outcome_);
    outcome_.status.reset();
    outcome_.report.clear();
    return skipped(
        cat(kBackupName, " does not convert: ", ending.empty() ? outcome_.reason : ending));
  }
  const auto now = read_whole(folder_, text::kOldFileName, kNewRecordSize);
  if (!now || *now != files.bytes()) {
    return skipped(cat(text::kOldFileName, " is not the record ", kBackupName, " converts to"));
  }
  outcome_.action = Action::kUndone;
  if (task_.dry_run) {
    return outcome_;
  }
  if (const Change renamed = folder_.rename(kBackupName, text::kOldFileName, true);
      !renamed.done()) {
    return failed(cat(kBackupName, " cannot be renamed: ", renamed.problem));
  }
  if (const Change synced = folder_.sync(); !synced.done()) {
    return failed(cat("undone, but the folder cannot be synced: ", synced.problem));
  }
  return outcome_;
}

}  // namespace

FolderOutcome upgrade_folder(Folder& folder, const Task& task) {
  if (!folder.problem().empty()) {
    return {Action::kUnreachable, 0, std::nullopt, "", folder.problem(), false, {}};
  }
  if (!task.dry_run) {
    // Without a lock (a file system that has none) the steps stay safe
    // against everything but a second cnfupgrade in the same folder.
    (void)folder.lock();
  }
  FolderJob job(folder, task);
  return task.undo ? job.undo() : job.upgrade();
}

std::string ending_text(const FolderOutcome& outcome) {
  if (!outcome.status) {
    return "";
  }
  const std::string status = cat(" (status ", std::to_string(*outcome.status), ")");
  if (!outcome.report.empty()) {
    return cat(outcome.report, status);
  }
  if (*outcome.status == status::kTableNotOpened) {
    return cat(text::kXltMissing, status);
  }
  return *outcome.status == status::kDone ? "" : cat("interrupted", status);
}

}  // namespace cnfconv::upgrade
