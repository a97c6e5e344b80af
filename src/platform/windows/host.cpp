#include "platform/host.h"

#include <windows.h>

#include <array>

#include "conversion/run.h"
#include "platform/program_output.h"
#include "platform/windows/folder_owner.h"
#include "platform/windows/win_console.h"
#include "platform/windows/win_files.h"

namespace cnfconv::platform {
namespace {

// Whether `handle` is one: a parent may pass none (NULL), an invalid one,
// or one that is closed by now.
bool is_handle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  ::SetLastError(NO_ERROR);
  return ::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
}

// Opens NUL for each standard handle that is missing, so that the keys end
// at once and the report and the screen go nowhere, as they would with
// the handle closed on a Unix system.
void open_missing_standard_handles() {
  constexpr auto kStandard =
      std::to_array<DWORD>({STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE});
  for (const DWORD which : kStandard) {
    if (is_handle(::GetStdHandle(which))) {
      continue;
    }
    const HANDLE nul =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (nul != INVALID_HANDLE_VALUE) {
      ::SetStdHandle(which, nul);
    }
  }
}

}  // namespace

int run_on_host() {
  open_missing_standard_handles();
  // A drive without a medium, or one that is not ready, fails the file
  // operation at once instead of asking the user in a message box.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  WinConsole console;
  WinFileSystem files(owned_by_another(""));
  StdoutReport report;
  return run_conversion(console, files, report);
}

}  // namespace cnfconv::platform
