/*
 * Stands between the run and the in-memory files, checking each call against the handles it has
 * seen opened and the state NEW.CNF should be in. Every call first checks NEW.CNF as the previous
 * call left it, then runs the hook, then applies its own rules. Changes after the last call show
 * only through finish(), which must come before problem() is judged.
 */
#include "watched_files.h"

#include <utility>

#include "support/expected_run.h"

namespace cnfconv::fuzz {
namespace {

const std::string& kOld = testing::kOldName;
const std::string& kNew = testing::kNewName;
const std::string& kTable = testing::kTableName;
constexpr std::size_t kNewRecordSize = 3072;

}  // namespace

WatchedFiles::WatchedFiles(testing::MemoryFileSystem& files,
                           std::function<void(std::size_t)> before_call)
    : files_(files), before_call_(std::move(before_call)) {
  // The snapshot is taken here, so the files must be set up before the watcher is made.
  if (files_.exists(kNew)) {
    new_before_ = files_.contents(kNew);
  }
}

void WatchedFiles::fail(const std::string& what) {
  // Later problems often follow from the first, so they do not replace it.
  if (problem_.empty()) {
    problem_ = what;
  }
}

void WatchedFiles::begin_call() {
  check_new_file();
  if (before_call_) {
    before_call_(calls_);
  }
  ++calls_;
}

void WatchedFiles::check_new_file() {
  const bool exists = files_.exists(kNew);
  if (!new_created_) {
    // A file that was absent must stay absent, and one that was there must keep its exact content.
    if (exists != new_before_.has_value() || (exists && files_.contents(kNew) != *new_before_)) {
      fail("NEW.CNF changed before its create");
    }
    return;
  }
  // A missing file gets a size that no write count matches, so its disappearance is a problem as
  // well.
  const std::size_t size = exists ? files_.contents(kNew).size() : SIZE_MAX;
  // The reported count decides even for a failed write: one that moved 100 bytes before failing
  // must leave 100.
  const std::size_t want = new_write_ ? new_write_->count : 0;
  if (size != want) {
    fail("NEW.CNF holds " + (exists ? std::to_string(size) : std::string("nothing")) +
         " bytes where " + std::to_string(want) + " belong");
  }
}

std::optional<std::string> WatchedFiles::open_name(FileHandle file, std::string_view what) {
  const auto it = open_.find(file);
  if (it == open_.end()) {
    fail(std::string(what) + " of handle " + std::to_string(file) + ", which is not open");
    return std::nullopt;
  }
  return it->second;
}

OpenResult WatchedFiles::open_read(std::string_view name) {
  begin_call();
  // A wrong name is noted, but the call still goes on to the files.
  if (name != kOld && name != kTable) {
    fail("open of " + std::string(name));
  }
  const OpenResult opened = files_.open_read(name);
  if (opened.failure == code::kNone) {
    open_[opened.handle] = std::string(name);
  }
  return opened;
}

OpenResult WatchedFiles::create(std::string_view name, const DistinctFrom& distinct) {
  begin_call();
  if (name != kNew) {
    fail("create of " + std::string(name));
  }
  if (new_created_) {
    fail("second create of NEW.CNF");
  }
  const OpenResult created = files_.create(name, distinct);
  // A refused create leaves new_created_ unset, so NEW.CNF must still hold its earlier content.
  if (created.failure == code::kNone) {
    open_[created.handle] = std::string(name);
    new_created_ = true;
  }
  check_new_file();
  return created;
}

bool WatchedFiles::readable(FileHandle file) {
  begin_call();
  const auto name = open_name(file, "read");
  if (name && *name == kNew) {
    fail("read of NEW.CNF");
  }
  return name.has_value();
}

TransferResult WatchedFiles::read_some(FileHandle file, std::span<std::uint8_t> buffer) {
  return readable(file) ? files_.read_some(file, buffer) : TransferResult{0, code::kAccessDenied};
}

TransferResult WatchedFiles::write(FileHandle file, std::span<const std::uint8_t> bytes) {
  begin_call();
  const auto name = open_name(file, "write");
  if (!name) {
    return {0, code::kAccessDenied};
  }
  // Writes to other files stop here, so the old files keep their content even when the run breaks
  // the rule.
  if (*name != kNew) {
    fail("write of " + *name);
    return {0, code::kAccessDenied};
  }
  if (new_write_) {
    fail("second write of NEW.CNF");
  }
  if (bytes.size() != kNewRecordSize) {
    fail("write of " + std::to_string(bytes.size()) + " bytes to NEW.CNF");
  }
  const TransferResult written = files_.write(file, bytes);
  // The outcome must be stored before the check, which takes the expected length from it.
  new_write_ = written;
  check_new_file();
  return written;
}

FailureCode WatchedFiles::close(FileHandle file) {
  begin_call();
  if (!open_name(file, "close")) {
    return code::kNone;
  }
  // The handle is forgotten whatever the close returns, so any later use of it is a problem.
  open_.erase(file);
  return files_.close(file);
}

void WatchedFiles::finish() { check_new_file(); }

}  // namespace cnfconv::fuzz
