// The page's text screen acts on the bytes as a PC display does.

#include "platform/web/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace cnfconv::platform {
namespace {

void write(TextScreen& screen, std::string_view text) {
  screen.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::string row_text(const TextScreen& screen, std::size_t row) {
  std::string out;
  for (const ScreenRun& run : row_runs(screen, row)) {
    out += run.text;
  }
  return out;
}

TEST(TextScreen, ControlBytesActAndTheOthersShowTheirGlyphs) {
  TextScreen screen;
  // BS stops at the edge and erases nothing; CR goes back to the edge; LF
  // goes down and keeps the column.
  write(screen, "\b\bab\bX\rY\n\x01\xb3\x1b");
  EXPECT_EQ(row_text(screen, 0), "YX");
  EXPECT_EQ(row_text(screen, 1), " \u263a\u2502\u2190 ");  // ☺│← and the cursor
  EXPECT_EQ(screen.cursor_row(), 1U);
  EXPECT_EQ(screen.cursor_column(), 4U);
}

TEST(TextScreen, BellsSoundAndShowNothing) {
  TextScreen screen;
  std::string text = "a\ab\a";
  EXPECT_EQ(screen.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}), 2U);
  EXPECT_EQ(row_text(screen, 0), "ab ");
}

TEST(TextScreen, TheLastColumnMovesTheCursorToTheNextRow) {
  TextScreen screen;
  write(screen, std::string(80, 'x'));
  EXPECT_EQ(screen.cursor_row(), 1U);
  EXPECT_EQ(screen.cursor_column(), 0U);
  write(screen, "y");
  EXPECT_EQ(row_text(screen, 0), std::string(80, 'x'));
  EXPECT_EQ(row_text(screen, 1), "y ");
}

TEST(TextScreen, ALineFeedAtTheBottomScrollsUp) {
  TextScreen screen;
  for (int i = 0; i < 25; ++i) {
    write(screen, "row " + std::to_string(i) + "\r\n");
  }
  EXPECT_EQ(row_text(screen, 0), "row 1");
  EXPECT_EQ(row_text(screen, 23), "row 24");
  EXPECT_EQ(screen.cursor_row(), 24U);
  EXPECT_EQ(screen.take_changed().count(), 25U);
}

TEST(TextScreen, RowsAreStretchesOfOneAttributeWithTheCursorApart) {
  TextScreen screen;
  screen.set_attribute(0x1E);
  write(screen, "ab");
  screen.set_attribute(0x07);
  write(screen, "c\r");
  const auto runs = row_runs(screen, 0);
  ASSERT_EQ(runs.size(), 3U);
  EXPECT_EQ(runs[0].text, "a");
  EXPECT_TRUE(runs[0].cursor);
  EXPECT_EQ(runs[0].attribute, 0x1E);
  EXPECT_EQ(runs[1].text, "b");
  EXPECT_FALSE(runs[1].cursor);
  EXPECT_EQ(runs[2].text, "c");
  EXPECT_EQ(runs[2].attribute, 0x07);
}

TEST(TextScreen, OnlyChangedRowsAreToBeShownAgain) {
  TextScreen screen;
  EXPECT_EQ(screen.take_changed().count(), 25U);  // the new screen
  write(screen, "a\r\n");
  const auto changed = screen.take_changed();
  EXPECT_TRUE(changed.test(0));
  EXPECT_TRUE(changed.test(1));  // where the cursor went
  EXPECT_EQ(changed.count(), 2U);
}

}  // namespace
}  // namespace cnfconv::platform
