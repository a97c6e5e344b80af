#include "platform/posix/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/error_codes.h"

namespace cnfconv::platform {

OpenResult PosixFileSystem::open_read(std::string_view name) {
  const std::string path(name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return {-1, failure_code_for(errno, FileOperation::kOpen)};
  }
  // A directory opens for reading here, but is no file to read.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return {-1, code::kAccessDenied};
  }
  return {fd, code::kNone};
}

OpenResult PosixFileSystem::create(std::string_view name) {
  const std::string path(name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return {-1, failure_code_for(errno, FileOperation::kCreate)};
  }
  return {fd, code::kNone};
}

TransferResult PosixFileSystem::read(FileHandle file, std::span<std::uint8_t> buffer) {
  TransferResult result;
  while (result.count < buffer.size()) {
    const ssize_t n = ::read(file, buffer.data() + result.count, buffer.size() - result.count);
    if (n > 0) {
      result.count += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      result.failure = failure_code_for(errno, FileOperation::kRead);
      break;
    }
  }
  return result;
}

TransferResult PosixFileSystem::write(FileHandle file, std::span<const std::uint8_t> bytes) {
  TransferResult result;
  while (result.count < bytes.size()) {
    const ssize_t n = ::write(file, bytes.data() + result.count, bytes.size() - result.count);
    if (n > 0) {
      result.count += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A full medium makes the write short; so does a write that moves
      // nothing without an error.
      if (n < 0 && !means_medium_full(errno)) {
        result.failure = failure_code_for(errno, FileOperation::kWrite);
      }
      break;
    }
  }
  return result;
}

void PosixFileSystem::close(FileHandle file) {
  if (file >= 0) {
    ::close(file);
  }
}

}  // namespace cnfconv::platform
