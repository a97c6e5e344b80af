#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "conversion/failure_code.h"

namespace cnfconv::fuzz {

// The codes a file operation of the platform can fail with: the system's
// error numbers and the device failures 150 to 181.
inline constexpr std::array<FailureCode, 36> kFileFailureCodes = [] {
  std::array<FailureCode, 36> codes{code::kFileNotFound, code::kPathNotFound,
                                    code::kTooManyOpenFiles, code::kAccessDenied};
  for (std::size_t n = 0; n < 32; ++n) {
    codes[4 + n] = static_cast<FailureCode>(code::kDeviceBase + n);
  }
  return codes;
}();

inline FailureCode file_failure_code(std::uint8_t pick) {
  return kFileFailureCodes[pick % kFileFailureCodes.size()];
}

// Every failure code a run may end with: those above and the run's own.
inline bool is_failure_code(int status) {
  if (status == code::kShortRead || status == code::kShortWrite || status == code::kInvalidNumber) {
    return true;
  }
  return std::ranges::any_of(kFileFailureCodes, [status](FailureCode c) { return status == c; });
}

}  // namespace cnfconv::fuzz
