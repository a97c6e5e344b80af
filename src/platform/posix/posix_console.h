#pragma once

#include <cstdint>
#include <deque>

#include "conversion/console.h"
#include "platform/common/keystrokes.h"
#include "platform/common/screen_text.h"
#include "platform/posix/terminal_modes.h"

namespace cnfconv::platform {

// The screen is the controlling terminal when it can be opened, else
// standard error; keys come from standard input, a terminal or a pipe
// (each byte a key, its end a break request).
class PosixConsole final : public Console {
 public:
  PosixConsole() = default;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;
  ~PosixConsole() override;

  void prepare() override;
  void low_intensity() override;
  void write(std::span<const std::uint8_t> text) override;
  std::optional<std::uint8_t> read_key() override;
  bool break_requested() const override;
  void discard_typeahead() override;
  void release() override;

 private:
  enum : int { kEnd = -1, kWoken = -2, kTimedOut = -3 };

  // The next byte of the keyboard, or kEnd, kWoken (a break request) or
  // kTimedOut after `timeout_ms` (-1: no limit).
  int next_byte(int timeout_ms);
  // Reads bytes until they make at least one key, and queues its
  // characters; false at the end of the keys.
  bool read_keystroke();
  void write_raw(const char* data, std::size_t size) const;

  int screen_fd_ = 2;
  int tty_fd_ = -1;  // the controlling terminal, when opened
  bool screen_is_terminal_ = false;
  int keyboard_fd_ = 0;
  bool keyboard_is_terminal_ = false;
  bool keys_ended_ = false;
  TerminalModes modes_;
  ScreenText text_{ScreenText::Charset::kAscii};
  // Whether the locale has been looked at for the charset of the screen.
  bool charset_settled_ = false;
  std::deque<std::uint8_t> keys_;  // characters of keys already assembled
  PendingSequence pending_;        // a begun escape sequence
};

}  // namespace cnfconv::platform
