// Prints every exit status the program can end with on this platform, one a
// line: the statuses that are no failure code, the failure codes the
// conversion raises itself, and every code that any error number of any
// file operation turns into.  The troubleshooting table is checked against
// this list.

#include <iostream>
#include <set>

#include "conversion/failure_code.h"
#include "platform/linux/error_codes.h"

namespace {

// Beyond every error number Linux has.
constexpr int kErrorNumbersMax = 4096;

}  // namespace

int main() {
  using namespace cnfconv;
  std::set<int> statuses = {status::kDone,    status::kTableNotOpened, status::kBreak,
                            code::kShortRead, code::kShortWrite,       code::kInvalidNumber};
  for (int error = 1; error < kErrorNumbersMax; ++error) {
    for (const auto op : {platform::FileOperation::kOpen, platform::FileOperation::kCreate,
                          platform::FileOperation::kRead, platform::FileOperation::kWrite}) {
      statuses.insert(platform::failure_code_for(error, op));
    }
  }
  for (const int status : statuses) {
    std::cout << status << '\n';
  }
  return 0;
}
