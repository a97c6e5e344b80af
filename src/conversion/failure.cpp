/*
 * Turns a failure code and a check site into the one-line run-time error report.
 */
#include "conversion/failure.h"

#include <array>
#include <cstdio>

namespace cnfconv {

std::string format_report(FailureCode failure, CheckSite site) {
  const auto where = static_cast<std::uint32_t>(site);
  // Masking keeps the text at 33 characters, 34 with the terminator.
  std::array<char, 40> text{};
  const int n = std::snprintf(text.data(), text.size(), "Runtime error %03u at %04X:%04X.\r\n",
                              static_cast<unsigned>(failure & 0xFFU), (where >> 16) & 0xFFFFU,
                              where & 0xFFFFU);
  return {text.data(), static_cast<std::size_t>(n)};
}

}  // namespace cnfconv
