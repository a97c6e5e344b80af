#include "platform/host.h"

#include "conversion/run.h"
#include "platform/posix/break_signals.h"
#include "platform/posix/folder_access.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/standard_streams.h"
#include "platform/stdout_report.h"

namespace cnfconv::platform {

int run_on_host() {
  open_missing_standard_streams();
  BreakSignals::ignore_fault_signals();
  PosixConsole console;
  const FolderAccess here(".");
  PosixFileSystem files(here);
  StdoutReport report;
  return run_conversion(console, files, report);
}

}  // namespace cnfconv::platform
