#pragma once

#include <cstdint>
#include <string>

namespace cnfconv::platform {

// The Unicode code point of the glyph that a PC text display shows for the
// byte (code page 437).  0x00 shows as a space.
char32_t cp437_glyph(std::uint8_t byte);

// Appends that glyph to `out` in UTF-8.
void append_glyph_utf8(std::uint8_t byte, std::string& out);

// The four bytes that act on the display instead of showing a glyph.
inline constexpr std::uint8_t kBell = 0x07;
inline constexpr std::uint8_t kBackspace = 0x08;
inline constexpr std::uint8_t kLineFeed = 0x0A;
inline constexpr std::uint8_t kCarriageReturn = 0x0D;

constexpr bool acts_on_display(std::uint8_t byte) {
  return byte == kBell || byte == kBackspace || byte == kLineFeed || byte == kCarriageReturn;
}

}  // namespace cnfconv::platform
