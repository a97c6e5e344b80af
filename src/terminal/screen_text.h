#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace cnfconv::platform {

// Turns the bytes the run writes into what goes to a terminal, so that the
// terminal does with them what a PC text display does: printable ASCII as
// is; BEL, BS, CR and LF act; every other byte shows as its code page 437
// glyph (UTF-8), or as '?' where the terminal cannot show it.  No byte of
// the input can ever reach the terminal as a control sequence.
class ScreenText {
 public:
  enum class Charset { kUtf8, kAscii };

  explicit ScreenText(Charset charset) : charset_(charset) {}

  // Changes how later glyphs are shown; the column stays as it is.
  void set_charset(Charset charset) { charset_ = charset; }

  // Appends the rendering of `text` to `out`.
  void render(std::span<const std::uint8_t> text, std::string& out);

 private:
  void glyph(std::uint8_t byte, std::string& out) const;

  Charset charset_;
  // The cursor column as far as this text knows it; -1 until a CR has
  // put the cursor at the left edge, so a BS before that is left to the
  // terminal, which never moves it past the edge either.
  long column_ = -1;
};

}  // namespace cnfconv::platform
