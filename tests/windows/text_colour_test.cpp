// The starting colour and low intensity, on console attributes.

#if defined(_WIN32)

#include <gtest/gtest.h>

#include "platform/windows/screen.h"

namespace cnfconv::platform {
namespace {

struct ColourCase {
  ConsoleAttributes found;
  ConsoleAttributes pc;
  ConsoleAttributes low;
};

TEST(WindowsTextColour, LowIntensityClearsIntensityAndBlink) {
  const ColourCase cases[] = {
      {0x07, 0x07, 0x07},  // light grey on black stays
      {0x0F, 0x0F, 0x07},  // bright white becomes light grey
      {0x1E, 0x1E, 0x16},  // yellow on blue becomes brown on blue
      {0x9F, 0x9F, 0x17},  // the blink bit goes as well
      {0xF0, 0xF0, 0x70},  // bright background (blink on the PC) goes
      {0x70, 0x70, 0x70},  // black on light grey stays
      // Grid lines and the like are no part of the PC attribute.
      {0x840F, 0x0F, 0x07},
      {0xC01E, 0x1E, 0x16},
  };
  for (const ColourCase& c : cases) {
    EXPECT_EQ(pc_attribute_of(c.found), c.pc) << std::hex << c.found;
    EXPECT_EQ(low_intensity_of(c.found), c.low) << std::hex << c.found;
  }
}

}  // namespace
}  // namespace cnfconv::platform

#endif  // _WIN32
