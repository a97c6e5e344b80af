#include "platform/windows/stream_screen.h"

#include <string>

namespace cnfconv::platform {

void StreamScreen::write(std::span<const std::uint8_t> text) {
  std::string out;
  text_.render(text, out);
  std::string_view left = out;
  while (!left.empty()) {
    DWORD written = 0;
    if (::WriteFile(out_, left.data(), static_cast<DWORD>(left.size()), &written, nullptr) == 0 ||
        written == 0) {
      return;  // a screen that takes nothing more: nothing to be done
    }
    left.remove_prefix(written);
  }
}

}  // namespace cnfconv::platform
