#pragma once

#include <windows.h>

#include <string>

#include "platform/windows/screen_keyboard.h"

namespace cnfconv::platform {

// The screen buffer of the Windows console, written with the console's own
// calls while output processing is off (ConsoleModes).  Every byte but
// BEL, BS, CR and LF is written as the UTF-16 character of its code page
// 437 glyph, so it shows as on the PC display whatever the console's code
// page and font; those four act here as the PC display has them act.
class ConsoleScreen final : public Screen {
 public:
  // `out` is a handle of the screen buffer (CONOUT$) with read and write
  // access; it stays the caller's.
  explicit ConsoleScreen(HANDLE out) : out_(out) {}

  void prepare() override;
  void low_intensity() override;
  void write(std::span<const std::uint8_t> text) override;

 private:
  void flush(std::wstring& glyphs) const;
  void bell() const;
  void move_cursor(std::uint8_t control) const;

  HANDLE out_;
  WORD starting_colour_ = 0;
  WORD colour_ = 0;
};

}  // namespace cnfconv::platform
