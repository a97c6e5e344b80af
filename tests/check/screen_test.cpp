#include "engine/screen.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace cnfconv::check {
namespace {

std::string last_line_after(std::string_view text) {
  Screen screen;
  screen.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return screen.last_line();
}

TEST(Screen, TheLastLineIsTheOneAboveACursorAtTheStartOfAnEmptyRow) {
  EXPECT_EQ(last_line_after("Opening BRAXEL.CNF\r\nCreating NEW.CNF\r\n"), "Creating NEW.CNF");
  EXPECT_EQ(last_line_after("          Please choose :    "), "          Please choose :    ");
  EXPECT_EQ(last_line_after("Moving Version to NEW.CNF : \r\n"), "Moving Version to NEW.CNF : ");
  EXPECT_EQ(last_line_after(""), "");
}

TEST(Screen, ControlBytesActAsOnAPcDisplay) {
  EXPECT_EQ(last_line_after("Moving Version : AB\rX\r\n"), "Xoving Version : AB");
  EXPECT_EQ(last_line_after("AB\b\bC\r\n"), "CB");
  EXPECT_EQ(last_line_after("\b\bA\x07\r\n"), "A");
  // A lone LF goes one row down and keeps the column.
  EXPECT_EQ(last_line_after("AB\nC\r\n"), "  C");
}

TEST(Screen, ALineOf80CharactersMovesTheCursorToTheNextRow) {
  const std::string eighty(80, 'x');
  EXPECT_EQ(last_line_after(eighty), eighty);
  EXPECT_EQ(last_line_after(eighty + "y"), "y");
}

TEST(Glyphs, BytesShowAsTheirCodePage437Glyphs) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x01, 0x41, 0x7F, 0x80, 0xE1, 0xFF};
  EXPECT_EQ(glyphs(bytes, false), " \u263AA\u2302\u00C7\u00DF\u00A0");
}

TEST(Glyphs, TheBytesThatActAreEscapedWhenAsked) {
  const std::vector<std::uint8_t> bytes = {0x07, 0x08, 0x0A, 0x0D, '"', '\\', 'a'};
  EXPECT_EQ(glyphs(bytes, true), "\\a\\b\\n\\r\\\"\\\\a");
  EXPECT_EQ(glyphs(bytes, false), "\a\b\n\r\"\\a");
}

}  // namespace
}  // namespace cnfconv::check
