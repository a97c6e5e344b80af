#include "platform/stdout_report.h"

#include <unistd.h>

#include <cerrno>

namespace cnfconv::platform {

void StdoutReport::report(std::string_view line) {
  while (!line.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
    if (n > 0) {
      line.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // standard output is gone; the exit status still tells
    }
  }
}

}  // namespace cnfconv::platform
