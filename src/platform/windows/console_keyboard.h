#pragma once

#include <windows.h>

#include <deque>

#include "platform/windows/screen_keyboard.h"

namespace cnfconv::platform {

// Single keystrokes from the console's input buffer, read as key events
// while input processing is off (ConsoleModes): no echo, no Enter needed,
// Ctrl+C as the character 3.  Ctrl+Break still comes as a control event,
// which BreakSignal notes, and it wakes a waiting read.
class ConsoleKeyboard final : public Keyboard {
 public:
  // `in` is a handle of the console input; it stays the caller's.
  explicit ConsoleKeyboard(HANDLE in) : in_(in) {}

  std::optional<std::uint8_t> read_key() override;
  void discard_typeahead() override;

 private:
  // Waits for one input record and queues its characters; false when the
  // wait ended for a break request or the console is gone.
  bool read_record();

  HANDLE in_;
  std::deque<std::uint8_t> keys_;  // characters of key events already read
};

}  // namespace cnfconv::platform
