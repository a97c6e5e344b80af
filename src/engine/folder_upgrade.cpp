// One folder's upgrade, step by step, as careful tools replace a file:
//
//   1. the new record is made by the real run into BRAXEL.$$$, a name
//      never in use (made exclusively), with the owner and mode of the
//      very file the run read;
//   2. that file gets the second name BRAXEL.OLD, while BRAXEL.CNF is still
//      it (or, where the file system has no second names, a copy is made
//      and renamed to it, never over an existing file);
//   3. a wait until both are on the medium;
//   4. BRAXEL.$$$ is renamed over BRAXEL.CNF in one step, while each is
//      still the file it was;
//   5. a wait until that is on the medium.
//
// A file system may put names on the medium in any order between two
// syncs, so every step that relies on an earlier one waits for it (3);
// the waits are shared by the folders of a batch.  Whatever a power loss
// keeps, the folder holds the old record as BRAXEL.CNF, or the new one
// with the old as BRAXEL.OLD; the next run picks up what this one left
// (a BRAXEL.OLD that is BRAXEL.CNF, a BRAXEL.$$$ or BRAXEL.$$O of its
// own), and removes nothing it cannot tell is its own.  Two runs in the
// same folder take turns by the folder's lock.

#include "engine/folder_upgrade.h"

#include <algorithm>
#include <map>
#include <span>
#include <vector>

#include "conversion/conversion_choice.h"
#include "conversion/dialogue.h"
#include "conversion/records.h"
#include "conversion/run.h"
#include "engine/reason.h"
#include "engine/recording_console.h"
#include "engine/release_words.h"
#include "engine/run_files.h"
#include "engine/table_facts.h"
#include "output/cat.h"

namespace cnfconv::upgrade {
namespace {

using Bytes = std::vector<std::uint8_t>;

const ConversionChoice* choice_by_size(std::uint64_t size) {
  const auto* row =
      std::find_if(kConversionChoices.begin(), kConversionChoices.end(),
                   [size](const ConversionChoice& choice) { return choice.record_size == size; });
  return row == kConversionChoices.end() ? nullptr : row;
}

bool present(const NameFacts& facts) {
  return facts.kind != FileKind::kMissing || !facts.link.empty();
}

// A file of its own under the name: no symbolic link.
bool plain_file(const NameFacts& facts) {
  return facts.kind == FileKind::kRegular && facts.link.empty();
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
  return facts.link.empty() ? counted(facts.size, "byte", "bytes") : "a symbolic link";
}

// "BRAXEL.CNF is a folder", "BRAXEL.OLD cannot be followed: …".
std::string what_is(std::string_view name, const NameFacts& facts) {
  const std::string words = kind_words(facts);
  return facts.kind == FileKind::kUnreachable ? cat(name, " ", words) : cat(name, " is ", words);
}

std::string size_reason(std::string_view name, std::uint64_t size) {
  return cat(name, " is ", counted(size, "byte", "bytes"), ": ", check::no_release_size());
}

// The whole file, read as cnfcheck reads it, while it is still the file
// `id`; nothing when it cannot be, or when it holds more than `most` bytes.
std::optional<Bytes> read_whole(Folder& folder, const Named& file, std::size_t most) {
  OpenPrediction opened = folder.foresee_open(file.name);
  if (opened.way != OpenPrediction::Way::kOpened || opened.id != file.id) {
    return std::nullopt;
  }
  Bytes bytes(most + 1);
  const TransferResult read = opened.file.read_all(bytes);
  if (read.failure != code::kNone || read.count > most) {
    return std::nullopt;
  }
  bytes.resize(read.count);
  return bytes;
}

// Whether `part` is the start of `whole`, or all of it.
bool starts(const Bytes& whole, const Bytes& part) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// A BRAXEL.OLD that is not the old record: what to do about it.
std::string backup_exists() {
  return cat(kBackupName, " exists: compare it with ", text::kOldFileName,
             ", keep it under another name or remove it, and run again");
}

std::string in_the_way(std::string_view name, std::string_view what) {
  return cat(name, " is in the way: ", what, ", not a file cnfupgrade left; move it away");
}

}  // namespace

class FolderJob {
 public:
  FolderJob(Folder& folder, const Task& task) : folder_(folder), task_(task) {}
  FolderJob(const FolderJob&) = delete;
  FolderJob& operator=(const FolderJob&) = delete;
  ~FolderJob() = default;

  void start(bool wait_for_lock);
  void go_on(const std::optional<Change>& synced_for_all);
  [[nodiscard]] bool waiting() const { return stage_ != Stage::kDone; }
  [[nodiscard]] bool busy() const { return busy_; }
  [[nodiscard]] std::optional<std::uint64_t> file_system() const { return file_system_; }
  // Nothing to sync where a dry run made nothing.
  Change sync_file_system() { return dry() ? Change{} : folder_.sync_file_system(); }
  [[nodiscard]] const FolderOutcome& outcome() const { return outcome_; }

 private:
  // Where a job stands between its waits for the medium.
  enum class Stage : std::uint8_t {
    kDone,
    kCopied,    // the copy of the old record is written, to be named BRAXEL.OLD
    kKept,      // the new record and BRAXEL.OLD are made, to be put in place
    kReplaced,  // BRAXEL.CNF is the new record
    kSettled,   // nothing was changed here but leftovers, or the undo: to be synced
  };

  void skipped(std::string reason) {
    outcome_.action = Action::kSkipped;
    outcome_.reason = std::move(reason);
  }
  void failed(std::string reason) {
    outcome_.action = Action::kFailed;
    outcome_.reason = std::move(reason);
  }
  void wait_for(Stage stage) {
    stage_ = stage;
    file_system_ = folder_.file_system();
  }

  // The changes: made, or in a dry run foreseen, by the same steps.
  [[nodiscard]] bool dry() const { return task_.dry_run; }
  Change link(const Named& existing, std::string_view name) {
    return dry() ? folder_.foresee_link(existing, name) : folder_.link(existing, name);
  }
  Change rename(const Named& from, std::string_view to) {
    return dry() ? folder_.foresee_rename(from, to) : folder_.rename(from, to);
  }
  Change replace(const Named& from, const Named& to) {
    return dry() ? folder_.foresee_replace(from, to) : folder_.replace(from, to);
  }
  Change remove(const Named& name) {
    return dry() ? folder_.foresee_remove(name) : folder_.remove(name);
  }
  Change sync() { return dry() ? folder_.foresee_sync() : folder_.sync(); }

  void upgrade();
  void already(const NameFacts& cnf);
  void undo();
  // Why BRAXEL.CNF cannot be read for the decision, or empty.
  std::string unusable_cnf(const NameFacts& cnf);
  // Whether an existing BRAXEL.OLD is the old record this run can go on
  // from; the reason is noted when it is not.
  bool adopt_backup(const NameFacts& old, const NameFacts& cnf);
  // What a leftover under `name` is, judged against `ours`, the bytes it
  // may be a start of (`start`: a write cut short leaves one) or must
  // equal: true when it is missing or to be removed (then noted in
  // `leftovers_`); the reason is noted when it is neither.
  bool judge_leftover(std::string_view name, const std::vector<const Bytes*>& ours, bool start);
  bool remove_leftovers();
  bool run(RunFiles& files, char key);
  // The conversion of a file in memory, with the key its size calls for.
  std::optional<Bytes> converted(const NameFacts& file, std::string_view name);
  void remove_made(std::string_view name, const std::optional<FileId>& id);
  // Puts the changes made so far back, after a failure: the folder is as
  // it was.
  void put_back();
  // Gives the old record the name BRAXEL.OLD, or starts its copy.
  void keep_old();
  void replace();
  // The folder's names on the medium, where this job syncs them itself.
  std::optional<Change> own_sync(const std::optional<Change>& synced);

  Folder& folder_;
  const Task& task_;
  FolderOutcome outcome_;
  Stage stage_ = Stage::kDone;
  bool busy_ = false;  // another process held the lock, which was not waited for
  std::optional<std::uint64_t> file_system_;
  NameFacts cnf_;
  const ConversionChoice* choice_ = nullptr;
  std::unique_ptr<RunFiles> files_;    // the real run, which made BRAXEL.$$$
  std::optional<FileId> backup_made_;  // BRAXEL.OLD, where this run made it
  std::optional<FileId> copy_made_;    // BRAXEL.$$O, where this run made it
  std::vector<Named> leftovers_;       // to be removed before anything is made
};

std::string FolderJob::unusable_cnf(const NameFacts& cnf) {
  const std::string name(text::kOldFileName);
  if (cnf.kind == FileKind::kMissing && cnf.link.empty()) {
    const std::string hint = check::lower_case_hint(folder_, name, cnf);
    return hint.empty() ? cat("no ", name) : cat("no ", name, " (", hint, ")");
  }
  if (cnf.kind != FileKind::kRegular) {
    return what_is(name, cnf);
  }
  return "";
}

// BRAXEL.CNF's other name is left by a run that ended before its rename; a
// copy of it (where names are one to a file) must belong to BRAXEL.CNF's
// owner too, or anyone who can make names here could plant a backup that
// they then remove.
bool FolderJob::adopt_backup(const NameFacts& old, const NameFacts& cnf) {
  if (!present(old)) {
    return false;
  }
  if (old.kind == FileKind::kUnreachable) {
    failed(what_is(kBackupName, old));
    return false;
  }
  if (plain_file(old) && old.id == cnf.id) {
    return true;
  }
  if (plain_file(old) && old.owner == cnf.owner && old.size == cnf.size) {
    const auto size = static_cast<std::size_t>(cnf.size);  // a record's, chosen by it
    const auto mine = read_whole(folder_, {text::kOldFileName, cnf.id}, size);
    const auto kept = read_whole(folder_, {kBackupName, old.id}, size);
    if (mine && kept && *mine == *kept) {
      return true;
    }
  }
  skipped(backup_exists());
  return false;
}

bool FolderJob::judge_leftover(std::string_view name, const std::vector<const Bytes*>& ours,
                               bool start) {
  const NameFacts left = folder_.facts(name);
  if (!present(left)) {
    return true;
  }
  if (left.kind == FileKind::kUnreachable) {
    failed(what_is(name, left));
    return false;
  }
  if (!plain_file(left)) {
    skipped(in_the_way(name, kind_words(left)));
    return false;
  }
  std::size_t most = 0;
  for (const Bytes* bytes : ours) {
    most = std::max(most, bytes->size());
  }
  const auto bytes = read_whole(folder_, {name, left.id}, most);
  const bool own = bytes && std::any_of(ours.begin(), ours.end(), [&](const Bytes* mine) {
                     return start ? starts(*mine, *bytes) : *mine == *bytes;
                   });
  if (!own) {
    // The conversion is not what keeps the folder as it is.
    outcome_.key = 0;
    outcome_.status.reset();
    outcome_.report.clear();
    skipped(in_the_way(name, name == kNewRecordName ? "not the new record nor its start"
                                                    : "not a copy of BRAXEL.CNF or BRAXEL.OLD"));
    return false;
  }
  leftovers_.push_back({name, left.id});
  return true;
}

bool FolderJob::remove_leftovers() {
  return std::all_of(leftovers_.begin(), leftovers_.end(), [this](const Named& left) {
    const Change removed = remove(left);
    if (!removed.done()) {
      failed(cat(left.name, ", left by an earlier run, cannot be removed: ", removed.problem));
    } else {
      outcome_.removed.emplace_back(left.name);
    }
    return removed.done();
  });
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
    outcome_.status.reset();
    skipped(cat(unpredictable.name, " is ",
                unpredictable.kind == FileKind::kFifo ? "a FIFO" : "no regular file",
                ": what the run would read depends on it"));
    return false;
  }
  outcome_.report = without_line_end(report.line());
  if (*outcome_.status != status::kDone || !outcome_.report.empty()) {
    failed(files.problem());
    return false;
  }
  return true;
}

std::optional<Bytes> FolderJob::converted(const NameFacts& file, std::string_view name) {
  const ConversionChoice* choice = choice_by_size(file.size);
  if (!plain_file(file) || choice == nullptr) {
    return std::nullopt;
  }
  RunFiles in_memory(folder_, name, kNewRecordName, RunFiles::Made::kInMemory);
  const FolderOutcome kept = outcome_;
  const bool done = run(in_memory, choice->key) && in_memory.read_id() == file.id;
  outcome_ = kept;
  if (!done) {
    return std::nullopt;
  }
  return in_memory.bytes();
}

void FolderJob::remove_made(std::string_view name, const std::optional<FileId>& id) {
  if (!id) {
    return;
  }
  if (const Change removed = folder_.remove({name, *id}); !removed.done()) {
    outcome_.reason +=
        cat(outcome_.reason.empty() ? "" : "; ", name, " cannot be removed: ", removed.problem);
  }
}

void FolderJob::put_back() {
  outcome_.backup = false;
  if (dry()) {
    stage_ = Stage::kDone;  // nothing was made
    return;
  }
  if (files_) {
    remove_made(kNewRecordName, files_->made());
  }
  remove_made(kCopyName, copy_made_);
  if (backup_made_) {
    if (const Change removed = folder_.remove({kBackupName, *backup_made_}); !removed.done()) {
      outcome_.reason += cat("; ", kBackupName, " stays");
    }
  }
  stage_ = Stage::kDone;
}

void FolderJob::upgrade() {
  cnf_ = folder_.facts(text::kOldFileName);
  if (std::string why = unusable_cnf(cnf_); !why.empty()) {
    return skipped(std::move(why));
  }
  if (cnf_.size == kNewRecordSize) {
    return already(cnf_);
  }
  choice_ = choice_by_size(cnf_.size);
  if (choice_ == nullptr) {
    return skipped(size_reason(text::kOldFileName, cnf_.size));
  }
  const NameFacts old = folder_.facts(kBackupName);
  const bool kept = adopt_backup(old, cnf_);
  if (!kept && present(old)) {
    return;
  }
  // The run in memory first: a folder whose run would not complete is
  // told so with nothing made or removed in it, so that a second run
  // leaves it as the first did, down to its times.
  RunFiles in_memory(folder_, text::kOldFileName, kNewRecordName, RunFiles::Made::kInMemory);
  if (!run(in_memory, choice_->key)) {
    // The run in memory made nothing: only the table can tell more.
    if (outcome_.action == Action::kFailed && in_memory.problem().empty()) {
      outcome_.reason = check::failure_reason(folder_, choice_->key);
    }
    return;
  }
  if (task_.diff) {
    outcome_.changes = in_memory.changes(*choice_);
  }
  // What an earlier run left is removed only where it is its own: the
  // start of this new record, or a copy of the old one.
  const std::size_t size = choice_->record_size;
  const auto mine = read_whole(folder_, {text::kOldFileName, cnf_.id}, size);
  const auto backup =
      kept ? read_whole(folder_, {kBackupName, old.id}, size) : std::optional<Bytes>();
  std::vector<const Bytes*> copies;
  for (const auto* bytes : {&mine, &backup}) {
    if (*bytes) {
      copies.push_back(&**bytes);
    }
  }
  if (!judge_leftover(kNewRecordName, {&in_memory.bytes()}, true) ||
      !judge_leftover(kCopyName, copies, true)) {
    return;
  }
  if (!remove_leftovers()) {
    return;
  }
  // A file system that syncs in one step syncs the new record with the
  // rest; elsewhere it is synced as it is closed.  A dry run makes nothing
  // and asks how the make would end.
  files_ = std::make_unique<RunFiles>(folder_, text::kOldFileName, kNewRecordName,
                                      dry()                   ? RunFiles::Made::kForeseen
                                      : folder_.file_system() ? RunFiles::Made::kFile
                                                              : RunFiles::Made::kSyncedFile);
  if (!run(*files_, choice_->key)) {
    return put_back();
  }
  if (files_->read_id() != cnf_.id) {
    failed(cat(text::kOldFileName, " changed while it was read"));
    return put_back();
  }
  outcome_.action = Action::kUpgraded;
  if (kept) {
    return wait_for(Stage::kKept);
  }
  keep_old();
}

// A second name where the file system has them; else a copy, which gets
// its name only once it is on the medium, never from another file.
void FolderJob::keep_old() {
  const Change linked = link({text::kOldFileName, cnf_.id}, kBackupName);
  if (linked.done()) {
    backup_made_ = cnf_.id;
    return wait_for(Stage::kKept);
  }
  if (linked.failure == Change::Failure::kExists) {
    skipped(backup_exists());
    return put_back();
  }
  if (linked.failure == Change::Failure::kChanged) {
    failed(cat(text::kOldFileName, " changed while it was read"));
    return put_back();
  }
  if (linked.failure != Change::Failure::kNoHardLinks) {
    failed(cat(kBackupName, " cannot be made: ", linked.problem));
    return put_back();
  }
  if (dry()) {
    if (const Change made = folder_.foresee_make(kCopyName); !made.done()) {
      failed(cat(kCopyName, " cannot be made: ", made.problem));
      return put_back();
    }
    copy_made_ = FileId{};
    return wait_for(Stage::kCopied);
  }
  OpenPrediction opened = folder_.foresee_open(text::kOldFileName);
  Bytes bytes(choice_->record_size + 1);
  const TransferResult read = opened.way == OpenPrediction::Way::kOpened && opened.id == cnf_.id
                                  ? opened.file.read_all(bytes)
                                  : TransferResult{0, code::kReadFault, false};
  if (read.failure != code::kNone || read.count != cnf_.size) {
    failed(cat(kBackupName, " cannot be made: ", text::kOldFileName, " changed while it was read"));
    return put_back();
  }
  bytes.resize(read.count);
  const MadeFile copy = folder_.make_file(kCopyName, opened.file);
  if (!copy.change.done()) {
    failed(cat(kCopyName, " cannot be made: ", copy.change.problem));
    return put_back();
  }
  copy_made_ = copy.id;
  const TransferResult written = folder_.write_made(copy.handle, bytes);
  Finished finished = folder_.file_system() ? close_made(folder_, copy.handle, kCopyName)
                                            : finish_made(folder_, copy.handle, kCopyName);
  if (written.failure != code::kNone || written.count != bytes.size()) {
    failed(short_write_text(folder_, kCopyName, written.count, bytes.size()));
    return put_back();
  }
  if (!finished.problem.empty()) {
    failed(std::move(finished.problem));
    return put_back();
  }
  wait_for(Stage::kCopied);
}

void FolderJob::replace() {
  if (const Change renamed = replace({kNewRecordName, files_->made().value_or(FileId{})},
                                     {text::kOldFileName, cnf_.id});
      !renamed.done()) {
    failed(renamed.failure == Change::Failure::kChanged
               ? cat(text::kOldFileName, " changed while it was upgraded")
               : cat(text::kOldFileName, " cannot be replaced: ", renamed.problem));
    return put_back();
  }
  outcome_.backup = true;
  wait_for(Stage::kReplaced);
}

std::optional<Change> FolderJob::own_sync(const std::optional<Change>& synced) {
  return synced ? synced : std::optional<Change>(sync());
}

void FolderJob::go_on(const std::optional<Change>& synced_for_all) {
  const Change synced = *own_sync(synced_for_all);
  const std::string why = cat("the folder cannot be synced: ", synced.problem);
  switch (stage_) {
    case Stage::kCopied:
      if (!synced.done()) {
        failed(why);
        return put_back();
      }
      if (const Change named = rename({kCopyName, *copy_made_}, kBackupName); !named.done()) {
        if (named.failure == Change::Failure::kExists) {
          skipped(backup_exists());
        } else {
          failed(cat(kBackupName, " cannot be made: ", named.problem));
        }
        return put_back();
      }
      backup_made_ = copy_made_;
      copy_made_.reset();
      return wait_for(Stage::kKept);
    case Stage::kKept:
      // BRAXEL.OLD may not be on the medium: BRAXEL.CNF is not replaced.
      if (!synced.done()) {
        failed(why);
        return put_back();
      }
      return replace();
    case Stage::kReplaced:
    case Stage::kSettled:
      if (!synced.done()) {
        outcome_.warning = cat(why, "; what changed may be lost if the power fails");
      }
      stage_ = Stage::kDone;
      return;
    case Stage::kDone:
      return;
  }
}

// A run killed after its rename leaves nothing; one killed between its
// renames where names are one to a file (or whose renames reached the
// medium out of order) left the old record as BRAXEL.$$O, which becomes
// BRAXEL.OLD; one of another kind may have left its copy.
void FolderJob::already(const NameFacts& cnf) {
  outcome_.action = Action::kAlready;
  const NameFacts old = folder_.facts(kBackupName);
  outcome_.backup = plain_file(old);
  const auto mine = read_whole(folder_, {text::kOldFileName, cnf.id}, kNewRecordSize);
  if (!mine) {
    return failed(cat(text::kOldFileName, " cannot be read"));
  }
  const NameFacts copy = folder_.facts(kCopyName);
  std::optional<FileId> adopt;
  if (!present(old) && plain_file(copy) && copy.owner == cnf.owner) {
    if (const auto was = converted(copy, kCopyName); was && *was == *mine) {
      adopt = copy.id;
    }
  }
  const auto backup = outcome_.backup ? read_whole(folder_, {kBackupName, old.id}, 1U << 20)
                                      : std::optional<Bytes>();
  std::vector<const Bytes*> copies{&*mine};
  if (backup) {
    copies.push_back(&*backup);
  }
  if (!judge_leftover(kNewRecordName, {&*mine}, true) ||
      (!adopt && !judge_leftover(kCopyName, copies, true))) {
    return;
  }
  if (!remove_leftovers()) {
    return;
  }
  if (adopt) {
    if (const Change named = rename({kCopyName, *adopt}, kBackupName); !named.done()) {
      return failed(cat(kCopyName, " cannot be renamed to ", kBackupName, ": ", named.problem));
    }
    outcome_.backup = true;
  }
  // What an earlier run could not sync is synced now.
  wait_for(Stage::kSettled);
}

// Only where BRAXEL.CNF is still exactly what converting BRAXEL.OLD gives,
// so that nothing made or changed since is lost, and only a BRAXEL.OLD of
// BRAXEL.CNF's owner: anyone who can make names here could have planted
// one that converts to it.
void FolderJob::undo() {
  const NameFacts old = folder_.facts(kBackupName);
  const NameFacts cnf = folder_.facts(text::kOldFileName);
  if (!present(old)) {
    // Never upgraded, or undone already: nothing to undo.  A release 3.1a
    // record without its backup is another thing: the old record is gone.
    if (plain_file(cnf) && cnf.size == kNewRecordSize) {
      return skipped(cat("no ", kBackupName, ": the old record is not kept here"));
    }
    outcome_.action = Action::kAlready;
    outcome_.reason = cat("nothing to undo: no ", kBackupName);
    return;
  }
  if (old.kind != FileKind::kRegular) {
    return skipped(what_is(kBackupName, old));
  }
  const ConversionChoice* choice = choice_by_size(old.size);
  if (choice == nullptr) {
    return skipped(size_reason(kBackupName, old.size));
  }
  if (std::string why = unusable_cnf(cnf); !why.empty()) {
    return skipped(std::move(why));
  }
  if (cnf.size != kNewRecordSize) {
    return skipped(cat(text::kOldFileName,
                       " is no release 3.1a record: ", counted(cnf.size, "byte", "bytes")));
  }
  if (old.owner != cnf.owner) {
    return skipped(cat(kBackupName, " belongs to another user than ", text::kOldFileName,
                       ": it may not be the old record"));
  }
  for (const Named& file : {Named{kBackupName, old.id}, Named{text::kOldFileName, cnf.id}}) {
    if (const OpenPrediction opened = folder_.foresee_open(file.name);
        opened.way == OpenPrediction::Way::kFailed) {
      return skipped(cat(file.name, " cannot be read: ", opened.problem));
    }
  }
  RunFiles files(folder_, kBackupName, kNewRecordName, RunFiles::Made::kInMemory);
  if (!run(files, choice->key)) {
    const std::string ending = ending_text(outcome_);
    outcome_.status.reset();
    outcome_.report.clear();
    return skipped(
        cat(kBackupName, " does not convert: ", ending.empty() ? outcome_.reason : ending));
  }
  const auto now = read_whole(folder_, {text::kOldFileName, cnf.id}, kNewRecordSize);
  if (!now || *now != files.bytes() || files.read_id() != old.id) {
    return skipped(cat(text::kOldFileName, " is not the record ", kBackupName, " converts to"));
  }
  outcome_.action = Action::kUndone;
  if (const Change renamed = replace({kBackupName, old.id}, {text::kOldFileName, cnf.id});
      !renamed.done()) {
    return failed(renamed.failure == Change::Failure::kChanged
                      ? cat(text::kOldFileName, " changed while it was undone")
                      : cat(kBackupName, " cannot be renamed: ", renamed.problem));
  }
  wait_for(Stage::kSettled);
}

void FolderJob::start(bool wait_for_lock) {
  if (!folder_.problem().empty()) {
    outcome_.action = Action::kUnreachable;
    outcome_.reason = folder_.problem();
    return;
  }
  if (!task_.dry_run) {
    // Without a lock (a file system that has none) the steps stay safe
    // against everything but a second cnfupgrade in the same folder.
    const Change locked =
        folder_.lock(wait_for_lock ? task_.lock_wait : std::chrono::milliseconds(0));
    if (locked.failure == Change::Failure::kBusy) {
      busy_ = !wait_for_lock;
      return skipped("locked by another process");
    }
  }
  if (task_.undo) {
    undo();
  } else {
    upgrade();
  }
}

FolderUpgrade::FolderUpgrade(Folder& folder, const Task& task)
    : job_(std::make_unique<FolderJob>(folder, task)) {}
FolderUpgrade::FolderUpgrade(FolderUpgrade&&) noexcept = default;
FolderUpgrade& FolderUpgrade::operator=(FolderUpgrade&&) noexcept = default;
FolderUpgrade::~FolderUpgrade() = default;

void FolderUpgrade::start(bool wait_for_lock) { job_->start(wait_for_lock); }
bool FolderUpgrade::busy() const { return job_->busy(); }
bool FolderUpgrade::waiting() const { return job_->waiting(); }
std::optional<std::uint64_t> FolderUpgrade::file_system() const { return job_->file_system(); }
Change FolderUpgrade::sync_file_system() { return job_->sync_file_system(); }
void FolderUpgrade::go_on(const std::optional<Change>& synced) { job_->go_on(synced); }
const FolderOutcome& FolderUpgrade::outcome() const { return job_->outcome(); }

std::map<std::uint64_t, Change> sync_file_systems(std::span<FolderUpgrade* const> waiting) {
  std::map<std::uint64_t, Change> synced;
  for (FolderUpgrade* job : waiting) {
    const std::optional<std::uint64_t> system = job->file_system();
    if (!system) {
      continue;
    }
    const auto found = synced.find(*system);
    if (found == synced.end()) {
      synced.emplace(*system, job->sync_file_system());
    } else if (!found->second.done()) {
      found->second = job->sync_file_system();
    }
  }
  return synced;
}

void go_on_after(FolderUpgrade& job, const std::map<std::uint64_t, Change>& synced) {
  const std::optional<std::uint64_t> system = job.file_system();
  job.go_on(system ? std::optional<Change>(synced.at(*system)) : std::nullopt);
}

FolderOutcome upgrade_folder(Folder& folder, const Task& task) {
  FolderUpgrade job(folder, task);
  job.start(true);
  while (job.waiting()) {
    FolderUpgrade* const one[] = {&job};
    go_on_after(job, sync_file_systems(one));
  }
  return job.outcome();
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
