#pragma once

#include <cstdint>

#include "conversion/console.h"
#include "terminal/keystrokes.h"
#include "terminal/screen_text.h"

namespace cnfconv::platform {

// Keys come from standard input: a terminal, or a pipe or file (each byte
// a key, its end a break request).  The screen is the terminal the keys
// come from; with keys from a pipe or a file, it is standard error.  Only
// the keyboard's terminal has its modes changed (terminal.h).
class PosixConsole final : public Console {
 public:
  PosixConsole() = default;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;
  ~PosixConsole() override;

  void prepare() override;
  void write(std::span<const std::uint8_t> text) override;
  std::optional<std::uint8_t> read_key() override;
  bool break_requested() const override;
  void discard_typeahead() override;
  void release() override;

 private:
  // The next byte of the keyboard, waiting at most `timeout_ms` (-1: no
  // limit).
  KeyboardByte next_byte(int timeout_ms);
  void write_raw(const char* data, std::size_t size) const;

  int screen_fd_ = 2;
  int opened_screen_fd_ = -1;  // the terminal, when opened here for the screen
  int keyboard_fd_ = 0;
  bool keyboard_is_terminal_ = false;
  bool keys_ended_ = false;
  ScreenText text_{ScreenText::Charset::kAscii};
  // Whether the locale has been looked at for the charset of the screen.
  bool charset_settled_ = false;
  KeystrokeQueue keys_;
};

}  // namespace cnfconv::platform
