#include "platform/common/screen_text.h"

#include "platform/common/cp437.h"

namespace cnfconv::platform {
namespace {

void append_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

void ScreenText::glyph(std::uint8_t byte, std::string& out) const {
  const char32_t cp = cp437_glyph(byte);
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (charset_ == Charset::kUtf8) {
    append_utf8(cp, out);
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
