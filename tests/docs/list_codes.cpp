// Prints every exit status the program can end with on this platform, one a
// line: the statuses that are no failure code, the failure codes the
// conversion raises itself, and every code the error-number table gives.
// The troubleshooting table is checked against this list.

#include <iostream>

#include "conversion/failure_code.h"
#include "platform/posix/error_codes.h"

int main() {
  using namespace cnfconv;
  const int own[] = {
      status::kDone,         status::kTableNotOpened, status::kBreak,          code::kNone,
      code::kFileNotFound,   code::kPathNotFound,     code::kTooManyOpenFiles, code::kAccessDenied,
      code::kShortRead,      code::kShortWrite,       code::kInvalidNumber,    code::kDeviceBase,
      code::kWriteProtected, code::kNotReady,
  };
  for (const int status : own) {
    std::cout << status << '\n';
  }
  for (const FailureCode failure : platform::failure_codes_in_table()) {
    std::cout << failure << '\n';
  }
  return 0;
}
