// Console key events become the characters the PC keyboard gives: a
// character code, or a zero and the scan code.

#include "platform/windows/key_events.h"

#include <gtest/gtest.h>

#include <vector>

#include "terminal/cp437.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace cnfconv::platform {
namespace {

// Virtual-key codes and control key state bits, fixed by the system.
constexpr std::uint16_t kVkCancel = 0x03;
constexpr std::uint16_t kVkTab = 0x09;
constexpr std::uint16_t kVkReturn = 0x0D;
constexpr std::uint16_t kVkShift = 0x10;
constexpr std::uint16_t kVkMenu = 0x12;
constexpr std::uint16_t kVkEscape = 0x1B;
constexpr std::uint16_t kVkNext = 0x22;
constexpr std::uint16_t kVkUp = 0x26;
constexpr std::uint16_t kVkNumpad6 = 0x66;
constexpr std::uint16_t kVkF1 = 0x70;
constexpr std::uint16_t kVkF10 = 0x79;
constexpr std::uint32_t kRightAlt = 0x0001;
constexpr std::uint32_t kLeftAlt = 0x0002;
constexpr std::uint32_t kLeftCtrl = 0x0008;
constexpr std::uint32_t kShift = 0x0010;
constexpr std::uint32_t kEnhanced = 0x0100;

#if defined(_WIN32)
static_assert(kVkCancel == VK_CANCEL && kVkTab == VK_TAB && kVkReturn == VK_RETURN);
static_assert(kVkShift == VK_SHIFT && kVkMenu == VK_MENU && kVkEscape == VK_ESCAPE);
static_assert(kVkNext == VK_NEXT && kVkUp == VK_UP && kVkNumpad6 == VK_NUMPAD6);
static_assert(kVkF1 == VK_F1 && kVkF10 == VK_F10);
static_assert(kRightAlt == RIGHT_ALT_PRESSED && kLeftAlt == LEFT_ALT_PRESSED);
static_assert(kLeftCtrl == LEFT_CTRL_PRESSED && kShift == SHIFT_PRESSED);
static_assert(kEnhanced == ENHANCED_KEY);
#endif

struct KeyCase {
  const char* name;
  KeyEvent event;
  std::vector<std::uint8_t> chars;
};

std::vector<std::uint8_t> chars_of(const KeyEvent& event) {
  const KeyChars chars = decode_key_event(event);
  return {chars.chars().begin(), chars.chars().end()};
}

TEST(WindowsKeyEvents, KeysGiveThePcKeyboardsCharacters) {
  const KeyCase cases[] = {
      // The menu's answers, typed and through scan codes.
      {"1", {true, '1', 0x02, u'1', 0}, {'1'}},
      {"q", {true, 'Q', 0x10, u'q', 0}, {'q'}},
      {"Alt+N", {true, 'N', 0x31, u'n', kLeftAlt}, {0, '1'}},
      {"Alt+M", {true, 'M', 0x32, u'm', kLeftAlt}, {0, '2'}},
      {"grey PgDn", {true, kVkNext, 0x51, 0, kEnhanced}, {0, 'Q'}},
      {"keypad PgDn", {true, kVkNext, 0x51, 0, 0}, {0, 'Q'}},
      {"Alt+F10", {true, kVkF10, 0x44, 0, kLeftAlt}, {0, 'q'}},
      // Other keys without a character.
      {"F1", {true, kVkF1, 0x3B, 0, 0}, {0, 0x3B}},
      {"grey Up", {true, kVkUp, 0x48, 0, kEnhanced}, {0, 0x48}},
      {"Shift+Tab", {true, kVkTab, 0x0F, u'\t', kShift}, {0, 0x0F}},
      {"Alt+1", {true, '1', 0x02, u'1', kLeftAlt}, {0, 0x78}},
      {"Ctrl+2", {true, '2', 0x03, 0, kLeftCtrl}, {0, 0x03}},
      // Control characters are keys like any other; Ctrl+C is no break.
      {"Ctrl+C", {true, 'C', 0x2E, 0x03, kLeftCtrl}, {0x03}},
      {"Tab", {true, kVkTab, 0x0F, u'\t', 0}, {0x09}},
      {"Enter", {true, kVkReturn, 0x1C, u'\r', 0}, {0x0D}},
      {"Esc", {true, kVkEscape, 0x01, 0x1B, 0}, {0x1B}},
      // AltGr is Ctrl with the right Alt, and types characters.
      {"AltGr+Q", {true, 'Q', 0x10, u'@', kRightAlt | kLeftCtrl}, {'@'}},
      // Characters beyond ASCII in code page 437, or nothing.
      {"e acute", {true, 0xDE, 0x28, u'\u00E9', 0}, {0x82}},
      {"euro sign", {true, 'E', 0x12, u'\u20AC', kRightAlt | kLeftCtrl}, {}},
      // Keys that give nothing: modifiers alone, Ctrl+Break, releases.
      {"Shift", {true, kVkShift, 0x2A, 0, kShift}, {}},
      {"Ctrl+Break", {true, kVkCancel, 0x46, 0, kLeftCtrl | kEnhanced}, {}},
      {"release of q", {false, 'Q', 0x10, u'q', 0}, {}},
      // Alt with keypad digits composes a code, given when Alt is let go.
      {"Alt+keypad 6", {true, kVkNumpad6, 0x4D, 0, kLeftAlt}, {}},
      {"Alt+keypad Right", {true, 0x27, 0x4D, 0, kLeftAlt}, {}},
      {"release of Alt after 65", {false, kVkMenu, 0x38, u'A', 0}, {'A'}},
      {"release of Alt after 130", {false, kVkMenu, 0x38, u'\u00E9', 0}, {0x82}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(chars_of(c.event), c.chars) << c.name;
  }
}

TEST(WindowsKeyEvents, EveryGlyphAboveAsciiTypesItsByte) {
  for (unsigned b = 0x80; b <= 0xFF; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    std::uint8_t typed = 0;
    ASSERT_TRUE(cp437_byte(static_cast<char16_t>(cp437_glyph(byte)), typed)) << b;
    EXPECT_EQ(typed, byte);
  }
}

}  // namespace
}  // namespace cnfconv::platform
