#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cnfconv::platform {

// A PC text screen of 25 rows of 80 cells, each cell a byte and its colour
// attribute: bits 0-2 the foreground, bit 3 its intensity, bits 4-6 the
// background, bit 7 blink.  A write acts on the bytes as the display does:
// bell sounds, backspace goes one column left (never past the edge, erasing
// nothing), CR goes to the left edge, LF one row down, scrolling at the
// bottom; every other byte shows its glyph in the current attribute and
// moves the cursor on, to the start of the next row after the last column.
class TextScreen {
 public:
  static constexpr std::size_t kColumns = 80;
  static constexpr std::size_t kRows = 25;
  // Light grey on black: a PC's text screen after start-up.
  static constexpr std::uint8_t kStartAttribute = 0x07;

  struct Cell {
    std::uint8_t byte = ' ';
    std::uint8_t attribute = kStartAttribute;
    bool operator==(const Cell&) const = default;
  };
  using Rows = std::bitset<kRows>;

  // A blank screen in `attribute`, the cursor at the top left.
  explicit TextScreen(std::uint8_t attribute = kStartAttribute);

  // Shows the bytes; gives how many of them were bells.
  std::size_t write(std::span<const std::uint8_t> text);

  void set_attribute(std::uint8_t attribute) { attribute_ = attribute; }
  [[nodiscard]] const Cell& cell(std::size_t row, std::size_t column) const {
    return cells_[row][column];
  }
  // What a blank cell of this screen holds.
  [[nodiscard]] Cell blank() const { return blank_; }
  [[nodiscard]] std::size_t cursor_row() const { return row_; }
  [[nodiscard]] std::size_t cursor_column() const { return column_; }

  // The rows that changed since the last call (all of them at first).
  Rows take_changed();

 private:
  void line_feed();

  Cell blank_;
  std::array<std::array<Cell, kColumns>, kRows> cells_;
  std::uint8_t attribute_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  Rows changed_;
};

// A stretch of cells of one attribute, as UTF-8 text of their code page 437
// glyphs.  The cell under the cursor is a stretch of its own.
struct ScreenRun {
  std::uint8_t attribute;
  std::string text;
  bool cursor;
};

// A row as stretches: its cells up to the last one that is not blank, or up
// to the cursor when it stands further right in this row.
std::vector<ScreenRun> row_runs(const TextScreen& screen, std::size_t row);

}  // namespace cnfconv::platform
