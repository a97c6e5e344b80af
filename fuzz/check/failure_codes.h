#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace cnfconv::fuzz {

// The codes a file operation of the platform can fail with: the system's
// error numbers 2 to 5 and the device failures 150 to 181.
inline constexpr std::array<std::uint16_t, 36> kFileFailureCodes = [] {
  std::array<std::uint16_t, 36> codes{2, 3, 4, 5};
  for (std::size_t n = 0; n < 32; ++n) {
    codes[4 + n] = static_cast<std::uint16_t>(150 + n);
  }
  return codes;
}();

inline std::uint16_t file_failure_code(std::uint8_t pick) {
  return kFileFailureCodes[pick % kFileFailureCodes.size()];
}

// Every failure code a run may end with: those above, a short read (100),
// a short write (101) and an invalid number in the table (106).
inline bool is_failure_code(int status) {
  if (status == 100 || status == 101 || status == 106) {
    return true;
  }
  return std::ranges::any_of(kFileFailureCodes, [status](std::uint16_t c) { return status == c; });
}

}  // namespace cnfconv::fuzz
