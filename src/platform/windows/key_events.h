#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace cnfconv::platform {

// One key event of the console's input buffer, as its KEY_EVENT_RECORD
// holds it.
struct KeyEvent {
  bool down = true;
  std::uint16_t virtual_key = 0;  // VK_...
  std::uint16_t scan_code = 0;    // the PC keyboard's make code
  char16_t character = 0;         // the UTF-16 character; 0 for none
  std::uint32_t modifiers = 0;    // the console's control key state bits
};

// What one key event gives the run: nothing, a character (code page 437),
// or a zero and the PC keyboard's scan code.  The grey keys, which the PC
// BIOS marks with 0xE0, give a zero too, so every key without a character
// reads as 0 and its scan code.
struct KeyChars {
  std::array<std::uint8_t, 2> bytes{};
  std::size_t count = 0;

  [[nodiscard]] std::span<const std::uint8_t> chars() const {
    return std::span(bytes).first(count);
  }
};

KeyChars decode_key_event(const KeyEvent& key);

// The code page 437 byte for a character the keyboard gave, if it has one.
bool cp437_byte(char16_t ch, std::uint8_t& byte);

}  // namespace cnfconv::platform
