#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cnfconv::platform {

// A key pressed on the page, as the browser's keydown event gives it.
struct BrowserKey {
  std::string_view key;   // KeyboardEvent.key: the character, or the key's name
  std::string_view code;  // KeyboardEvent.code: the key's place on the keyboard
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
  bool alt_graph = false;      // AltGr, which types a character of its own
  bool text_selected = false;  // Ctrl+C then copies, as the browser does
};

// What a terminal would send for the key, so that the keyboard of the
// terminal front ends (KeystrokeQueue) makes the PC's key of it: the
// character of a typed key in code page 437, the control character of
// Ctrl with a letter, ESC and the character for Alt with one, and the
// escape sequences of an xterm for the keys without a character.
struct TerminalInput {
  enum class Kind : std::uint8_t {
    kNone,   // no key of the PC keyboard: left to the browser
    kBytes,  // `bytes`, one key
    kBreak,  // the break key: Ctrl+Break, or Ctrl+C with no text selected
  };
  Kind kind = Kind::kNone;
  std::string bytes;
};

TerminalInput terminal_input(const BrowserKey& key);

}  // namespace cnfconv::platform
