#pragma once

#include <cstdint>

namespace cnfconv::platform {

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
