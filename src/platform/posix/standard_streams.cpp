#include "platform/posix/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace cnfconv::platform {
namespace {

bool is_closed(int fd) { return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

// Something to hold the number with: /dev/null, or where there is none (a
// bare chroot) the root folder, which reads and writes nothing either.
int placeholder() {
  const int fd = ::open("/dev/null", O_RDWR);
  return fd >= 0 ? fd : ::open("/", O_RDONLY | O_DIRECTORY);
}

}  // namespace

void open_missing_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!is_closed(fd)) {
      continue;
    }
    // The lowest free number comes back, which is `fd` itself as every
    // lower one is open by now.
    const int opened = placeholder();
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace cnfconv::platform
