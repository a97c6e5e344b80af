// Faults that no disk or terminal here gives, put into the program's own
// calls of close() and write(): the program is linked again with
// --wrap=close and --wrap=write (cnfconv_with_faults), so that its calls
// come here first.  CNFCONV_FAULT in the environment names the fault:
//
//   close-new:ENOSPC, close-new:EIO, close-new:EINTR
//       the close of NEW.CNF releases the file, as Linux does whatever it
//       reports, and then fails with that error, as a network file system
//       may report a write error only then
//   screen-interrupted
//       every write to a terminal meets a signal (SIGCONT, which the run
//       catches): every other one before any byte went, so that it fails
//       with EINTR, the others after half of their bytes
//
// Without it the program runs as it is built.

#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

// The names the linker gives the wrapped calls.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)
extern "C" {
int __real_close(int fd);
ssize_t __real_write(int fd, const void* data, std::size_t size);
int __wrap_close(int fd);
ssize_t __wrap_write(int fd, const void* data, std::size_t size);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)

namespace {

std::string_view fault() {
  const char* named = std::getenv("CNFCONV_FAULT");
  return named == nullptr ? std::string_view() : std::string_view(named);
}

// The error that the close of NEW.CNF is to give; 0 for none.
int close_error() {
  struct Error {
    std::string_view name;
    int number;
  };
  constexpr std::array<Error, 3> kErrors = {{{"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EINTR", EINTR}}};
  constexpr std::string_view kPrefix = "close-new:";
  const std::string_view named = fault();
  if (!named.starts_with(kPrefix)) {
    return 0;
  }
  for (const Error& e : kErrors) {
    if (named.substr(kPrefix.size()) == e.name) {
      return e.number;
    }
  }
  return 0;
}

// Whether `fd` is open on a file named NEW.CNF.
bool is_new_file(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::array<char, 4096> path{};
  const ssize_t n = ::readlink(link.c_str(), path.data(), path.size());
  return n > 0 && std::string_view(path.data(), static_cast<std::size_t>(n)).ends_with("/NEW.CNF");
}

}  // namespace

int __wrap_close(int fd) {
  const int error = close_error();
  if (error == 0 || !is_new_file(fd)) {
    return __real_close(fd);
  }
  (void)__real_close(fd);
  errno = error;
  return -1;
}

ssize_t __wrap_write(int fd, const void* data, std::size_t size) {
  if (fault() != "screen-interrupted" || size == 0 || ::isatty(fd) == 0) {
    return __real_write(fd, data, size);
  }
  static bool before_any_byte = false;
  before_any_byte = !before_any_byte;
  if (before_any_byte) {
    (void)std::raise(SIGCONT);
    errno = EINTR;
    return -1;
  }
  const ssize_t written = __real_write(fd, data, size > 1 ? size / 2 : size);
  (void)std::raise(SIGCONT);
  return written;
}
