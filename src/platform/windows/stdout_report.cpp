#include "platform/stdout_report.h"

#include <windows.h>

#include "platform/windows/write_all.h"

namespace cnfconv::platform {

// A standard output that is gone loses the line; the exit status still tells.
void StdoutReport::report(std::string_view line) {
  (void)write_all(::GetStdHandle(STD_OUTPUT_HANDLE), line.data(), line.size());
}

}  // namespace cnfconv::platform
