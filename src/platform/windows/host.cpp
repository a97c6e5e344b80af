#include "platform/host.h"

#include <windows.h>

#include "conversion/run.h"
#include "platform/stdout_report.h"
#include "platform/windows/win_console.h"
#include "platform/windows/win_files.h"

namespace cnfconv::platform {

int run_on_host() {
  // A drive without a medium, or one that is not ready, fails the file
  // operation at once instead of asking the user in a message box.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  WinConsole console;
  WinFileSystem files;
  StdoutReport report;
  return run_conversion(console, files, report);
}

}  // namespace cnfconv::platform
