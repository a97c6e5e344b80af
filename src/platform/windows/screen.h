#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

#include "terminal/screen_text.h"

// The two screens of the run's console on Windows: the console's screen
// buffer itself, or a standard stream.  The console's modes are set and
// given back by ConsoleModes, not here.
namespace cnfconv::platform {

class Screen {
 public:
  Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  virtual ~Screen() = default;

  // Takes the starting colour, the colour of the cell under the cursor,
  // and makes later text that colour in low intensity.
  virtual void prepare() = 0;
  // Shows the bytes at the cursor; never fails.
  virtual void write(std::span<const std::uint8_t> text) = 0;
};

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

  void prepare() override {
    take_starting_colour();
    low_intensity();
  }
  void write(std::span<const std::uint8_t> text) override;

  // The two halves of prepare(): later text in the colour of the cell
  // under the cursor, then in that colour with low intensity.
  void take_starting_colour();
  void low_intensity();

 private:
  void flush(std::wstring& glyphs) const;
  void bell() const;
  void move_cursor(std::uint8_t control) const;

  HANDLE out_;
  WORD starting_colour_ = 0;
  WORD colour_ = 0;
};

// The screen when there is no console: a stream, standard error, that
// gets the text as the Linux build writes it to a pipe (plain ASCII, a
// '?' for a glyph beyond it).  A stream has no colours.
class StreamScreen final : public Screen {
 public:
  explicit StreamScreen(HANDLE out) : out_(out) {}

  void prepare() override {}
  void write(std::span<const std::uint8_t> text) override;

 private:
  HANDLE out_;
  ScreenText text_{ScreenText::Charset::kAscii};
};

// A console character attribute (the WORD of SetConsoleTextAttribute).
using ConsoleAttributes = std::uint16_t;

// The PC text attribute in a console attribute: its low eight bits, the
// foreground and background colours with their intensity bits.  The
// console's other bits (grid lines, double-byte halves) are dropped.
ConsoleAttributes pc_attribute_of(ConsoleAttributes attributes);

// The colour for low intensity: the PC attribute with its foreground
// intensity bit and its blink bit cleared; on the PC display the
// background intensity bit is the blink bit.
ConsoleAttributes low_intensity_of(ConsoleAttributes attributes);

}  // namespace cnfconv::platform
