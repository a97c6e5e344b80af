#include "platform/stdout_report.h"

#include <unistd.h>

#include "platform/posix/write_all.h"

namespace cnfconv::platform {

// A standard output that is gone loses the line; the exit status still tells.
void StdoutReport::report(std::string_view line) {
  (void)write_all(STDOUT_FILENO, line.data(), line.size());
}

}  // namespace cnfconv::platform
