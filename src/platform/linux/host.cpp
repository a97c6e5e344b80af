#include "platform/host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "conversion/run.h"
#include "platform/linux/folder_access.h"
#include "platform/linux/posix_console.h"
#include "platform/linux/posix_folder.h"
#include "platform/program_output.h"

namespace cnfconv::platform {
namespace {

bool is_closed(int fd) { return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

// Something to hold the number with: /dev/null, or where there is none (a
// bare chroot) the root folder, which reads and writes nothing either.
int placeholder() {
  const int fd = ::open("/dev/null", O_RDWR);
  return fd >= 0 ? fd : ::open("/", O_RDONLY | O_DIRECTORY);
}

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed, before anything else opens a file: otherwise the next file or
// pipe of the run would take that number, and the keys, the report or the
// screen would go to it.  So a closed standard input reads as ended, and a
// closed standard output or error takes what is written and keeps nothing.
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

}  // namespace

int run_on_host() {
  open_missing_standard_streams();
  // SIGPIPE and SIGXFSZ are ignored, so such faults come back as errors.
  (void)std::signal(SIGPIPE, SIG_IGN);
  (void)std::signal(SIGXFSZ, SIG_IGN);
  PosixConsole console;
  PosixFolder here(".");
  StdoutReport report;
  return run_conversion(console, here, report);
}

}  // namespace cnfconv::platform
