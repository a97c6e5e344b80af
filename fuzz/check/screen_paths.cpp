/*
 * Strips the writes off the front of the screen in order; a leftover or half-shown write gives
 * nullopt, an empty screen 0.
 */
#include "screen_paths.h"

namespace cnfconv::fuzz {

std::optional<std::size_t> writes_shown(std::string_view screen,
                                        const std::vector<std::string>& writes) {
  std::size_t n = 0;
  while (!screen.empty()) {
    if (n == writes.size() || !screen.starts_with(writes[n])) {
      return std::nullopt;
    }
    screen.remove_prefix(writes[n].size());
    ++n;
  }
  return n;
}

}  // namespace cnfconv::fuzz
