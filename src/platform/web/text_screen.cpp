#include "platform/web/text_screen.h"

#include <algorithm>

#include "terminal/cp437.h"

namespace cnfconv::platform {

TextScreen::TextScreen(std::uint8_t attribute) : blank_{' ', attribute}, attribute_(attribute) {
  for (auto& row : cells_) {
    row.fill(blank_);
  }
  changed_.set();
}

std::size_t TextScreen::write(std::span<const std::uint8_t> text) {
  std::size_t bells = 0;
  for (const std::uint8_t byte : text) {
    switch (byte) {
      case kBell:
        ++bells;
        break;
      case kBackspace:
        column_ = column_ > 0 ? column_ - 1 : 0;
        break;
      case kCarriageReturn:
        column_ = 0;
        break;
      case kLineFeed:
        line_feed();
        break;
      default:
        cells_[row_][column_] = Cell{byte, attribute_};
        changed_.set(row_);
        if (++column_ == kColumns) {
          column_ = 0;
          line_feed();
        }
        break;
    }
  }
  // The row that holds the cursor shows it.
  changed_.set(row_);
  return bells;
}

void TextScreen::line_feed() {
  changed_.set(row_);
  if (row_ + 1 < kRows) {
    ++row_;
    return;
  }
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_.back().fill(blank_);
  changed_.set();
}

TextScreen::Rows TextScreen::take_changed() {
  const Rows changed = changed_;
  changed_.reset();
  return changed;
}

std::vector<ScreenRun> row_runs(const TextScreen& screen, std::size_t row) {
  std::size_t end = TextScreen::kColumns;
  while (end > 0 && screen.cell(row, end - 1) == screen.blank()) {
    --end;
  }
  const bool has_cursor = screen.cursor_row() == row;
  if (has_cursor) {
    end = std::max(end, screen.cursor_column() + 1);
  }
  std::vector<ScreenRun> runs;
  for (std::size_t column = 0; column < end; ++column) {
    const TextScreen::Cell& cell = screen.cell(row, column);
    const bool cursor = has_cursor && column == screen.cursor_column();
    if (runs.empty() || cursor || runs.back().cursor || runs.back().attribute != cell.attribute) {
      runs.push_back({cell.attribute, {}, cursor});
    }
    append_glyph_utf8(cell.byte, runs.back().text);
  }
  return runs;
}

}  // namespace cnfconv::platform
