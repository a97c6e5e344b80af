/*
 * Plays queued keys to the run and gathers its output; a break, once noted, ends every key read
 * until a reset.
 */
#include "scripted_console.h"

namespace cnfconv::testing {

void ScriptedConsole::reset() {
  script_.clear();
  screen_.clear();
  writes_ = 0;
  break_after_write_ = 0;
  break_ = false;
  prepared_ = false;
  written_after_release_ = false;
  releases_ = 0;
}

void ScriptedConsole::type(std::string_view keys) {
  for (const char c : keys) {
    script_.emplace_back(static_cast<std::uint8_t>(c));
  }
}

void ScriptedConsole::write(std::span<const std::uint8_t> text) {
  written_after_release_ = written_after_release_ || releases_ > 0;
  screen_.append(text.begin(), text.end());
  // The count is raised before the comparison, so the default 0 does not match the first write.
  if (++writes_ == break_after_write_) {
    break_ = true;
  }
}

std::optional<std::uint8_t> ScriptedConsole::read_key() {
  if (break_) {
    return std::nullopt;
  }
  // A queued nullopt is used up here, and the keys behind it stay in the script.
  if (script_.empty() || !script_.front()) {
    if (!script_.empty()) {
      script_.pop_front();
    }
    break_ = true;
    return std::nullopt;
  }
  const std::uint8_t key = *script_.front();
  script_.pop_front();
  return key;
}

}  // namespace cnfconv::testing
