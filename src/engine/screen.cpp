#include "engine/screen.h"

#include "terminal/cp437.h"

namespace cnfconv::check {

void Screen::write(std::span<const std::uint8_t> text) {
  for (const std::uint8_t byte : text) {
    switch (byte) {
      case platform::kBell:
        break;
      case platform::kBackspace:
        column_ = column_ > 0 ? column_ - 1 : 0;
        break;
      case platform::kCarriageReturn:
        column_ = 0;
        break;
      case platform::kLineFeed:
        rows_.emplace_back();
        ++row_;
        break;
      default: {
        std::vector<std::uint8_t>& cells = rows_[row_];
        if (cells.size() <= column_) {
          cells.resize(column_ + 1, ' ');
        }
        cells[column_] = byte;
        if (++column_ == kColumns) {
          rows_.emplace_back();
          ++row_;
          column_ = 0;
        }
        break;
      }
    }
  }
}

std::string Screen::last_line() const {
  const bool below_last = column_ == 0 && rows_[row_].empty() && row_ > 0;
  const std::vector<std::uint8_t>& cells = rows_[below_last ? row_ - 1 : row_];
  return glyphs(cells, false);
}

std::string glyphs(std::span<const std::uint8_t> bytes, bool escaped) {
  std::string out;
  for (const std::uint8_t byte : bytes) {
    if (platform::acts_on_display(byte)) {
      if (!escaped) {
        out += static_cast<char>(byte);
        continue;
      }
      switch (byte) {
        case platform::kBell:
          out += "\\a";
          break;
        case platform::kBackspace:
          out += "\\b";
          break;
        case platform::kLineFeed:
          out += "\\n";
          break;
        default:
          out += "\\r";
          break;
      }
      continue;
    }
    if (escaped && (byte == '\\' || byte == '"')) {
      out += '\\';
    }
    platform::append_glyph_utf8(byte, out);
  }
  return out;
}

std::string glyphs(std::string_view bytes, bool escaped) {
  return glyphs({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, escaped);
}

}  // namespace cnfconv::check
