#pragma once

#include <string>
#include <string_view>

namespace cnfconv {

// The texts joined, in one string.  (GCC 12 warns falsely about a literal
// joined to a temporary string with +, so the outputs build their lines so.)
template <typename... Parts>
std::string cat(const Parts&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

}  // namespace cnfconv
