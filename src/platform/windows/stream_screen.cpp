#include "platform/windows/stream_screen.h"

#include <string>

#include "platform/windows/write_all.h"

namespace cnfconv::platform {

// A screen that takes nothing more: nothing to be done, the run goes on.
void StreamScreen::write(std::span<const std::uint8_t> text) {
  std::string out;
  text_.render(text, out);
  (void)write_all(out_, out.data(), out.size());
}

}  // namespace cnfconv::platform
