#include "terminal/screen_text.h"

#include "terminal/cp437.h"

namespace cnfconv::platform {

void ScreenText::glyph(std::uint8_t byte, std::string& out) const {
  if (cp437_glyph(byte) < 0x80 || charset_ == Charset::kUtf8) {
    append_glyph_utf8(byte, out);
  } else {
    out += '?';
  }
}

void ScreenText::render(std::span<const std::uint8_t> text, std::string& out) {
  for (const std::uint8_t byte : text) {
    switch (byte) {
      case kBell:
      case kLineFeed:
        out += static_cast<char>(byte);
        break;
      case kCarriageReturn:
        out += static_cast<char>(byte);
        column_ = 0;
        break;
      case kBackspace:
        if (column_ != 0) {
          out += static_cast<char>(byte);
          column_ = column_ > 0 ? column_ - 1 : column_;
        }
        break;
      default:
        glyph(byte, out);
        column_ = column_ >= 0 ? column_ + 1 : column_;
        break;
    }
  }
}

}  // namespace cnfconv::platform
