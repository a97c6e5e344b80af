#include "platform/windows/text_colour.h"

#include <windows.h>

namespace cnfconv::platform {
namespace {

constexpr ConsoleAttributes kPcAttribute = 0x00FF;
constexpr ConsoleAttributes kIntensityAndBlink = FOREGROUND_INTENSITY | BACKGROUND_INTENSITY;

}  // namespace

ConsoleAttributes pc_attribute_of(ConsoleAttributes attributes) {
  return static_cast<ConsoleAttributes>(attributes & kPcAttribute);
}

ConsoleAttributes low_intensity_of(ConsoleAttributes attributes) {
  return static_cast<ConsoleAttributes>(pc_attribute_of(attributes) & ~kIntensityAndBlink);
}

}  // namespace cnfconv::platform
