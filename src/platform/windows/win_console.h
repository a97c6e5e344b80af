#pragma once

#include <windows.h>

#include <memory>

#include "conversion/console.h"
#include "platform/windows/console_modes.h"
#include "platform/windows/keyboard.h"
#include "platform/windows/screen.h"

namespace cnfconv::platform {

// The run's console on Windows.  The screen is the console's screen buffer
// (CONOUT$) when there is a console, else standard error; keys come from
// standard input, the console's input buffer or a stream (each byte a
// key, its end a break request).  Standard output is left to the report.
class WinConsole final : public Console {
 public:
  WinConsole();
  WinConsole(const WinConsole&) = delete;
  WinConsole& operator=(const WinConsole&) = delete;
  ~WinConsole() override;

  void prepare() override;
  void write(std::span<const std::uint8_t> text) override;
  std::optional<std::uint8_t> read_key() override;
  bool break_requested() const override;
  void discard_typeahead() override;
  void release() override;

 private:
  HANDLE conout_ = INVALID_HANDLE_VALUE;  // opened here, when there is a console
  HANDLE screen_console_ = nullptr;       // the screen buffer, when the screen is one
  HANDLE keyboard_console_ = nullptr;     // the console input, when the keys come from it
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<Keyboard> keyboard_;
  ConsoleModes modes_;
};

}  // namespace cnfconv::platform
