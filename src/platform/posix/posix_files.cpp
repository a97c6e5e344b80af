#include "platform/posix/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/posix/break_request.h"
#include "platform/posix/error_codes.h"
#include "platform/posix/write_all.h"

namespace cnfconv::platform {
namespace {

// No open waits: a FIFO without a writer, or a terminal line without a
// carrier, opens at once, and its reads wait instead, where a break ends
// them.  A terminal never becomes the controlling terminal by being opened.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `st` is the file held open in `distinct`, or the file its name
// leads to.
bool is_one_of(const struct stat& st, const DistinctFrom& distinct) {
  struct stat other {};
  if (distinct.open_file >= 0 && ::fstat(distinct.open_file, &other) == 0 && same_file(st, other)) {
    return true;
  }
  if (!distinct.name.empty()) {
    const std::string path(distinct.name);
    return ::stat(path.c_str(), &other) == 0 && same_file(st, other);
  }
  return false;
}

// Why the file open as `fd` may not be cut and written as the new file:
// kNone when it may.
FailureCode refusal(int fd, const DistinctFrom& distinct) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return failure_code_for(errno, FileOperation::kCreate);
  }
  if (!S_ISREG(st.st_mode)) {
    return code::kNotReady;  // a device, FIFO or socket: no medium to hold the record
  }
  if (is_one_of(st, distinct)) {
    return code::kAccessDenied;  // another name of a file the run reads
  }
  return code::kNone;
}

// Removes the file open as `fd` that a create of `path` has just made, at
// the end of the links `path` leads through.
void remove_made_file(int fd, const std::string& path) {
  std::array<char, PATH_MAX> real{};
  struct stat made {};
  struct stat there {};
  if (::realpath(path.c_str(), real.data()) != nullptr && ::fstat(fd, &made) == 0 &&
      ::lstat(real.data(), &there) == 0 && same_file(made, there)) {
    ::unlink(real.data());
  }
}

}  // namespace

OpenResult PosixFileSystem::open_read(std::string_view name) {
  const std::string path(name);
  const int fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) {
    return {-1, failure_code_for(errno, FileOperation::kOpen)};
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return {-1, failure_code_for(error, FileOperation::kOpen)};
  }
  // A directory opens for reading here, but is no file to read.
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return {-1, code::kAccessDenied};
  }
  remember(fd, S_ISREG(st.st_mode) ? Kind::kRegular : Kind::kStream);
  return {fd, code::kNone};
}

// Opened without O_TRUNC: the file is cut only once it is known to be a
// regular file of its own.  O_NONBLOCK makes a FIFO without a reader fail
// at once (ENXIO) instead of waiting for one.
OpenResult PosixFileSystem::create(std::string_view name, const DistinctFrom& distinct) {
  const std::string path(name);
  struct stat st {};
  const bool was_there = ::stat(path.c_str(), &st) == 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | kOpenFlags, 0666);
  if (fd < 0) {
    return {-1, failure_code_for(errno, FileOperation::kCreate)};
  }
  FailureCode failure = refusal(fd, distinct);
  if (failure == code::kNone && ::ftruncate(fd, 0) != 0) {
    failure = failure_code_for(errno, FileOperation::kCreate);
  }
  if (failure != code::kNone) {
    // A link made the create make a file that the other name leads to as
    // well: it goes again, wherever the links put it, and the links stay.
    if (failure == code::kAccessDenied && !was_there) {
      remove_made_file(fd, path);
    }
    ::close(fd);
    return {-1, failure};
  }
  remember(fd, Kind::kRegular);
  return {fd, code::kNone};
}

// A regular file never waits, so it is read straight away; anything else
// is waited for first, because a FIFO that has no writer yet reads as
// ended.  The break request is looked at before every transfer: a device
// that never ends (/dev/zero) is read until a break comes.
TransferResult PosixFileSystem::read_some(FileHandle file, std::span<std::uint8_t> buffer) {
  TransferResult result;
  const bool waits = kind_of(file) != Kind::kRegular;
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
    if (errno != EINTR && errno != EAGAIN) {
      result.failure = failure_code_for(errno, FileOperation::kRead);
      return result;
    }
  }
}

// A full medium makes the write short; so does a write that moves nothing
// without an error.
TransferResult PosixFileSystem::write(FileHandle file, std::span<const std::uint8_t> bytes) {
  const Written written = write_all(file, bytes.data(), bytes.size());
  TransferResult result;
  result.count = written.count;
  if (written.error != 0 && !means_medium_full(written.error)) {
    result.failure = failure_code_for(written.error, FileOperation::kWrite);
  }
  return result;
}

// Linux releases the descriptor whatever close() reports, so it is never
// retried; EINTR says nothing about the data.
FailureCode PosixFileSystem::close(FileHandle file) {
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

void PosixFileSystem::remember(int fd, Kind kind) {
  if (fd >= 0 && static_cast<std::size_t>(fd) < kinds_.size()) {
    kinds_[static_cast<std::size_t>(fd)] = kind;
  }
}

void PosixFileSystem::forget(int fd) { remember(fd, Kind::kStream); }

PosixFileSystem::Kind PosixFileSystem::kind_of(int fd) const {
  if (fd >= 0 && static_cast<std::size_t>(fd) < kinds_.size()) {
    return kinds_[static_cast<std::size_t>(fd)];
  }
  return Kind::kStream;  // waited for: a wait costs a regular file nothing but time
}

}  // namespace cnfconv::platform
