// libFuzzer entry: any input that breaks a property of check_run() ends the
// process with what broke, so libFuzzer keeps the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = cnfconv::fuzz::check_run({data, size});
  if (!problem.empty()) {
    (void)std::fprintf(stderr, "broken: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
