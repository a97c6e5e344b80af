#include "terminal/screen_text.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/cp437.h"

namespace cnfconv::platform {
namespace {

std::string render(ScreenText::Charset charset, const std::string& text) {
  ScreenText screen(charset);
  std::string out;
  screen.render({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, out);
  return out;
}

TEST(ScreenText, PrintableAsciiAndTheFourControlsPassAsTheyAre) {
  const std::string text = "Opening BRAXEL.CNF\r\n\a~ !";
  EXPECT_EQ(render(ScreenText::Charset::kUtf8, text), text);
  EXPECT_EQ(render(ScreenText::Charset::kAscii, text), text);
}

TEST(ScreenText, OtherBytesShowAsGlyphsAndNeverAsControls) {
  struct Case {
    std::string in;
    std::string utf8;
  };
  const Case cases[] = {
      {"\x01", "☺"},      {"\x1b", "←"}, {"\x82", "é"}, {std::string(1, '\0'), " "},
      {"\t", "○"},        {"\x0c", "♀"}, {"\x1a", "→"}, {"\x7f", "⌂"},
      {"\x9b", "¢"},      {"\xb3", "│"}, {"\xe1", "ß"}, {"\xfe", "■"},
      {"\xff", "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render(ScreenText::Charset::kUtf8, c.in), c.utf8) << int(std::uint8_t(c.in[0]));
    const std::string ascii = render(ScreenText::Charset::kAscii, c.in);
    EXPECT_EQ(ascii, c.in[0] == '\0' ? " " : "?");
  }
}

TEST(ScreenText, EveryByteIsSafe) {
  // Whatever the bytes, the only control bytes that go out are the four
  // the display acts on.
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
  }
  for (const auto charset : {ScreenText::Charset::kUtf8, ScreenText::Charset::kAscii}) {
    for (const char c : render(charset, all)) {
      const auto b = static_cast<std::uint8_t>(c);
      if (b < 0x20 || b == 0x7F) {
        EXPECT_TRUE(b == 0x07 || b == 0x08 || b == 0x0A || b == 0x0D) << int(b);
      }
    }
  }
}

TEST(ScreenText, BackspaceNeverPassesTheLeftEdge) {
  EXPECT_EQ(render(ScreenText::Charset::kAscii, "\r\b\bab\b\b\b"), "\rab\b\b");
  // Before any CR the column is unknown; the terminal keeps BS at the edge.
  EXPECT_EQ(render(ScreenText::Charset::kAscii, "\b"), "\b");
}

TEST(Cp437, GlyphsOfTheTable) {
  EXPECT_EQ(cp437_glyph(0x41), U'A');
  EXPECT_EQ(cp437_glyph(0x80), U'Ç');
  EXPECT_EQ(cp437_glyph(0xDB), U'█');
  EXPECT_EQ(cp437_glyph(0xE0), U'α');
  EXPECT_EQ(cp437_glyph(0x1F), U'▼');
}

}  // namespace
}  // namespace cnfconv::platform
