#pragma once

#include <algorithm>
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

// The words of the text (parted by single spaces) filled into lines of at
// most `width` characters, each line with its line end; a longer word
// stands on a line of its own.
inline std::string filled(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t line = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    if (line > 0 && line + 1 + word.size() > width) {
      out += '\n';
      line = 0;
    }
    out += cat(line > 0 ? " " : "", word);
    line += (line > 0 ? 1 : 0) + word.size();
    at = end + 1;
  }
  return out + "\n";
}

}  // namespace cnfconv
