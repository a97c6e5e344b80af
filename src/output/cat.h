#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cnfconv {

// The texts joined, in one string.  (GCC 12 warns falsely about a literal
// joined to a temporary string with +, so the outputs build their lines so.)
template <typename... Parts>
std::string cat(const Parts&... parts) {
  std::string out;
  out.reserve((std::string_view(parts).size() + ... + 0));
  (out.append(std::string_view(parts)), ...);
  return out;
}

// The count with its noun: "1 byte", "2 bytes".
inline std::string counted(std::uint64_t n, std::string_view one, std::string_view more) {
  return cat(std::to_string(n), " ", n == 1 ? one : more);
}

}  // namespace cnfconv
