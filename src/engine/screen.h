#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cnfconv::check {

// The text screen as the run's writes leave it: each row holds the bytes
// shown in its cells.  Bell sounds, backspace goes one column left (never
// past the edge), CR goes to the left edge, LF one row down; every other
// byte is shown and moves the cursor on, to the next row after the 80th
// column.
class Screen {
 public:
  void write(std::span<const std::uint8_t> text);

  // The last line the run showed, as UTF-8: the row above the cursor when
  // the cursor stands at the start of an empty row (where a report would
  // go), else the cursor's row.
  [[nodiscard]] std::string last_line() const;

 private:
  static constexpr std::size_t kColumns = 80;

  std::vector<std::vector<std::uint8_t>> rows_{1};
  std::size_t row_ = 0;
  std::size_t column_ = 0;
};

// The bytes as the screen shows them, as UTF-8: each byte its code page
// 437 glyph.  Bell, backspace, LF and CR act on the screen instead of
// showing; they are kept as themselves, or written as \a, \b, \n and \r
// when `escaped`, which also puts a backslash before \ and ".
std::string glyphs(std::span<const std::uint8_t> bytes, bool escaped);
// The same for bytes held as a string.
std::string glyphs(std::string_view bytes, bool escaped);

}  // namespace cnfconv::check
