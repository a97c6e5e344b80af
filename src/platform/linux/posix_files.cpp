// The run's files of a PosixFolder: cnfconv's opens, creates, reads and
// writes, relative to the folder's descriptor and by its rule for names
// others may have made (folder_access.h).  Reads of anything but a regular
// file wait for input beside the break request.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/break_request.h"
#include "platform/linux/create_plan.h"
#include "platform/linux/error_codes.h"
#include "platform/linux/posix_folder.h"
#include "platform/linux/write_all.h"

namespace cnfconv::platform {
namespace {

// No open waits: a FIFO without a writer, or a terminal line without a
// carrier, opens at once, and its reads wait instead, where a break ends
// them.  A terminal never becomes the controlling terminal by being opened.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// How often a create is planned again when the name changed between the
// plan and the create.
constexpr int kCreateAttempts = 3;

// A file that says it has nothing yet although it is no stream (as
// /proc/kmsg does) is asked again after this pause, which a break ends.
constexpr int kRetryPauseMs = 10;

}  // namespace

OpenResult PosixFolder::open_read(std::string_view name) {
  if (access_.error() != 0) {
    return {-1, failure_code_for(access_.error(), FileOperation::kOpen)};
  }
  const OwnerRights rights(access_);
  if (!rights.held()) {
    return {-1, code::kAccessDenied};
  }
  const Located found = locate(access_, name);
  if (found.error != 0) {
    return {-1, failure_code_for(found.error, FileOperation::kOpen)};
  }
  if (const int error = read_refusal(access_, found); error != 0) {
    return {-1, failure_code_for(error, FileOperation::kOpen)};
  }
  const int fd = reopen(found, O_RDONLY | kOpenFlags);
  if (fd < 0) {
    return {-1, failure_code_for(errno, FileOperation::kOpen)};
  }
  remember(fd, S_ISREG(found.st.st_mode) ? Reads::kRegular : Reads::kStream);
  return {fd, code::kNone};
}

// Decided before anything is made or cut: an existing file is opened as
// itself, without O_CREAT or O_TRUNC, and cut once it is known to be a
// regular file of its own; a new one is made exclusively where the name
// leads, so the run never makes a file it then refuses.
OpenResult PosixFolder::create(std::string_view name, const DistinctFrom& distinct) {
  if (access_.error() != 0) {
    return {-1, failure_code_for(access_.error(), FileOperation::kCreate)};
  }
  const OwnerRights rights(access_);
  if (!rights.held()) {
    return {-1, code::kAccessDenied};
  }
  struct stat open_file {};
  FileId open_id;
  const bool holds_one = distinct.open_file >= 0 && ::fstat(distinct.open_file, &open_file) == 0;
  if (holds_one) {
    open_id = id_of(open_file);
  }
  const DistinctFiles files{
      holds_one ? &open_id : nullptr,
      {},
      distinct.name,
      holds_one ? std::optional<std::uint32_t>(open_file.st_uid) : std::nullopt};
  // No more permission for others than the old record has: a private
  // record stays private in the new file (the umask still applies).  Its
  // owner may always write it, as a file of ordinary attributes.
  const mode_t mode = holds_one ? (0600U | (open_file.st_mode & 0066U)) : 0666U;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const CreatePlan plan = plan_create(access_, name, files);
    int fd = -1;
    switch (plan.prediction.way) {
      case CreatePrediction::Way::kRefused:
        return {-1, plan.prediction.failure};
      case CreatePrediction::Way::kUnknown:
        continue;
      case CreatePrediction::Way::kReplaces:
        fd = reopen(plan.existing, O_WRONLY | kOpenFlags);
        if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
          const int error = errno;
          ::close(fd);
          return {-1, failure_code_for(error, FileOperation::kCreate)};
        }
        break;
      case CreatePrediction::Way::kCreates:
      case CreatePrediction::Way::kCreatesThroughLink:
        fd = ::openat(plan.made_at.parent.get(), plan.made_at.last.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, mode);
        if (fd < 0 && errno == EEXIST) {
          continue;  // made by someone else since the plan
        }
        break;
    }
    if (fd < 0) {
      return {-1, failure_code_for(errno, FileOperation::kCreate)};
    }
    remember(fd, Reads::kRegular);
    return {fd, code::kNone};
  }
  return {-1, code::kAccessDenied};  // the name keeps changing under the run
}

// A regular file never waits, so it is read straight away; anything else
// is waited for first, because a FIFO that has no writer yet reads as
// ended.  The break request is looked at before every transfer: a device
// that never ends (/dev/zero) is read until a break comes.
TransferResult PosixFolder::read_some(FileHandle file, std::span<std::uint8_t> buffer) {
  TransferResult result;
  const bool waits = reads_of(file) != Reads::kRegular;
  for (;;) {
    if (break_request::requested_now() ||
        (waits && break_request::wait_readable(file, -1) == WaitResult::kBreak)) {
      result.broken = true;
      return result;
    }
    const ssize_t n = ::read(file, buffer.data(), buffer.size());
    if (n >= 0) {
      result.count = static_cast<std::size_t>(n);
      return result;
    }
    const int error = errno;
    if (error == EAGAIN && break_request::wait_readable(-1, kRetryPauseMs) == WaitResult::kBreak) {
      result.broken = true;
      return result;
    }
    if (error != EINTR && error != EAGAIN) {
      result.failure = failure_code_for(error, FileOperation::kRead);
      return result;
    }
  }
}

std::uint64_t PosixFolder::skip_zeros(FileHandle file) {
  return reads_of(file) == Reads::kRegular ? skip_hole(file) : 0;
}

// A full medium makes the write short; so does a write that moves nothing
// without an error.
TransferResult write_transfer(int fd, std::span<const std::uint8_t> bytes) {
  const Written written = write_all(fd, bytes.data(), bytes.size());
  TransferResult result;
  result.count = written.count;
  if (written.error != 0 && !means_medium_full(written.error)) {
    result.failure = failure_code_for(written.error, FileOperation::kWrite);
  }
  return result;
}

TransferResult PosixFolder::write(FileHandle file, std::span<const std::uint8_t> bytes) {
  return write_transfer(file, bytes);
}

// Linux releases the descriptor whatever close() reports, so it is never
// retried; EINTR says nothing about the data.
FailureCode PosixFolder::close(FileHandle file) {
  if (file < 0) {
    return code::kNone;
  }
  forget(file);
  if (::close(file) == 0 || errno == EINTR) {
    return code::kNone;
  }
  return means_medium_full(errno) ? code::kShortWrite
                                  : failure_code_for(errno, FileOperation::kWrite);
}

void PosixFolder::remember(int fd, Reads reads) {
  if (fd >= 0 && static_cast<std::size_t>(fd) < reads_.size()) {
    reads_[static_cast<std::size_t>(fd)] = reads;
  }
}

void PosixFolder::forget(int fd) { remember(fd, Reads::kStream); }

PosixFolder::Reads PosixFolder::reads_of(int fd) const {
  if (fd >= 0 && static_cast<std::size_t>(fd) < reads_.size()) {
    return reads_[static_cast<std::size_t>(fd)];
  }
  return Reads::kStream;  // waited for: a wait costs a regular file nothing but time
}

}  // namespace cnfconv::platform
