#include "platform/stdout_report.h"

#include <windows.h>

namespace cnfconv::platform {

void StdoutReport::report(std::string_view line) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  while (!line.empty()) {
    DWORD written = 0;
    if (::WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) == 0 ||
        written == 0) {
      return;  // standard output is gone; the exit status still tells
    }
    line.remove_prefix(written);
  }
}

}  // namespace cnfconv::platform
