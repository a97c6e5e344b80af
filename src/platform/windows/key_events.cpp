#include "platform/windows/key_events.h"

#include <windows.h>

#include <algorithm>

#include "terminal/cp437.h"

namespace cnfconv::platform {
namespace {

// The scan codes the PC keyboard gives for a key without a character, by
// the modifier held (Alt over Ctrl over Shift).  0: the key gives its
// character, or nothing.
struct ExtendedKey {
  WORD virtual_key;
  std::uint8_t plain;
  std::uint8_t shift;
  std::uint8_t ctrl;
  std::uint8_t alt;
  // The key is also on the numeric keypad, where Alt composes a character
  // code instead.
  bool on_keypad;
};

constexpr auto kExtendedKeys = std::to_array<ExtendedKey>({
    {VK_F1, 0x3B, 0x54, 0x5E, 0x68, false},    {VK_F2, 0x3C, 0x55, 0x5F, 0x69, false},
    {VK_F3, 0x3D, 0x56, 0x60, 0x6A, false},    {VK_F4, 0x3E, 0x57, 0x61, 0x6B, false},
    {VK_F5, 0x3F, 0x58, 0x62, 0x6C, false},    {VK_F6, 0x40, 0x59, 0x63, 0x6D, false},
    {VK_F7, 0x41, 0x5A, 0x64, 0x6E, false},    {VK_F8, 0x42, 0x5B, 0x65, 0x6F, false},
    {VK_F9, 0x43, 0x5C, 0x66, 0x70, false},    {VK_F10, 0x44, 0x5D, 0x67, 0x71, false},
    {VK_F11, 0x85, 0x87, 0x89, 0x8B, false},   {VK_F12, 0x86, 0x88, 0x8A, 0x8C, false},
    {VK_HOME, 0x47, 0x47, 0x77, 0x97, true},   {VK_UP, 0x48, 0x48, 0x8D, 0x98, true},
    {VK_PRIOR, 0x49, 0x49, 0x84, 0x99, true},  {VK_LEFT, 0x4B, 0x4B, 0x73, 0x9B, true},
    {VK_CLEAR, 0x4C, 0x4C, 0x8F, 0x00, true},  {VK_RIGHT, 0x4D, 0x4D, 0x74, 0x9D, true},
    {VK_END, 0x4F, 0x4F, 0x75, 0x9F, true},    {VK_DOWN, 0x50, 0x50, 0x91, 0xA0, true},
    {VK_NEXT, 0x51, 0x51, 0x76, 0xA1, true},   {VK_INSERT, 0x52, 0x52, 0x92, 0xA2, true},
    {VK_DELETE, 0x53, 0x53, 0x93, 0xA3, true}, {VK_TAB, 0x00, 0x0F, 0x94, 0xA5, false},
});

// Keys that give nothing by themselves.  VK_CANCEL is Ctrl+Break, which
// comes as a control event as well.
constexpr auto kSilentKeys = std::to_array<WORD>({
    VK_SHIFT,
    VK_CONTROL,
    VK_MENU,
    VK_LSHIFT,
    VK_RSHIFT,
    VK_LCONTROL,
    VK_RCONTROL,
    VK_LMENU,
    VK_RMENU,
    VK_CAPITAL,
    VK_NUMLOCK,
    VK_SCROLL,
    VK_LWIN,
    VK_RWIN,
    VK_APPS,
    VK_PAUSE,
    VK_CANCEL,
});

// Alt with a key of the top row 1 to 0, '-' and '=' (scan codes 2 to 13)
// gives the scan code moved up to 0x78 to 0x83.
constexpr std::uint16_t kTopRowFirst = 0x02;
constexpr std::uint16_t kTopRowLast = 0x0D;
constexpr std::uint8_t kAltTopRowOffset = 0x76;

constexpr std::uint32_t kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr std::uint32_t kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

KeyChars one(std::uint8_t byte) { return {{byte, 0}, 1}; }
KeyChars extended(std::uint8_t scan) { return {{0, scan}, 2}; }

bool is_keypad_digit(std::uint16_t virtual_key) {
  return virtual_key >= VK_NUMPAD0 && virtual_key <= VK_NUMPAD9;
}

std::uint8_t extended_code(const ExtendedKey& row, std::uint32_t state) {
  if ((state & kAlt) != 0) {
    return row.alt;
  }
  if ((state & kCtrl) != 0) {
    return row.ctrl;
  }
  if ((state & SHIFT_PRESSED) != 0) {
    return row.shift;
  }
  return row.plain;
}

KeyChars key_down(const KeyEvent& key) {
  const std::uint16_t vk = key.virtual_key;
  const std::uint32_t state = key.modifiers;
  // Alt without Ctrl: Alt with Ctrl is AltGr, which types characters.
  const bool alt = (state & kAlt) != 0 && (state & kCtrl) == 0;
  if (std::ranges::find(kSilentKeys, vk) != kSilentKeys.end()) {
    return {};
  }
  const auto* row = std::ranges::find(kExtendedKeys, vk, &ExtendedKey::virtual_key);
  if (row != kExtendedKeys.end()) {
    // The grey keys carry ENHANCED_KEY; the keypad's own do not.
    const bool keypad = row->on_keypad && (state & ENHANCED_KEY) == 0;
    if (alt && keypad) {
      return {};  // part of a character code typed with Alt held
    }
    const std::uint8_t code = extended_code(*row, state);
    if (code != 0) {
      return extended(code);
    }
  }
  if (alt && is_keypad_digit(vk)) {
    return {};
  }
  const char16_t ch = key.character;
  if (ch == 0 || alt) {
    // Alt with a letter, and keys such as Ctrl+2 that have no character:
    // the key's own scan code, as the PC keyboard gives it.
    const std::uint16_t scan = key.scan_code;
    if (alt && scan >= kTopRowFirst && scan <= kTopRowLast) {
      return extended(static_cast<std::uint8_t>(scan + kAltTopRowOffset));
    }
    return scan == 0 || scan > 0xFF ? KeyChars{} : extended(static_cast<std::uint8_t>(scan));
  }
  std::uint8_t byte = 0;
  return cp437_byte(ch, byte) ? one(byte) : KeyChars{};
}

}  // namespace

bool cp437_byte(char16_t ch, std::uint8_t& byte) {
  if (ch < 0x80) {
    byte = static_cast<std::uint8_t>(ch);
    return true;
  }
  for (unsigned b = 0x80; b <= 0xFF; ++b) {
    if (cp437_glyph(static_cast<std::uint8_t>(b)) == static_cast<char32_t>(ch)) {
      byte = static_cast<std::uint8_t>(b);
      return true;
    }
  }
  return false;
}

KeyChars decode_key_event(const KeyEvent& key) {
  if (key.down) {
    return key_down(key);
  }
  // The release of Alt after a code typed on the keypad carries the
  // character of that code.
  std::uint8_t byte = 0;
  if (key.virtual_key == VK_MENU && key.character != 0 && cp437_byte(key.character, byte)) {
    return one(byte);
  }
  return {};
}

}  // namespace cnfconv::platform
