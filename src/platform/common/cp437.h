#pragma once

#include <cstdint>

namespace cnfconv::platform {

// The Unicode code point of the glyph that a PC text display shows for the
// byte (code page 437).  0x00 shows as a space.
char32_t cp437_glyph(std::uint8_t byte);

}  // namespace cnfconv::platform
