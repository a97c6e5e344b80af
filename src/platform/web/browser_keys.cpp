#include "platform/web/browser_keys.h"

#include <algorithm>
#include <array>
#include <optional>

#include "terminal/cp437.h"
#include "terminal/key_decoder.h"

namespace cnfconv::platform {
namespace {

// A key without a character, as an xterm sends it: ESC [ final, ESC O
// final (SS3) or ESC [ number ~; with modifiers ESC [ 1 ; m final or
// ESC [ number ; m ~, m being 1 + (1 Shift, 2 Alt, 4 Ctrl).
struct NamedKey {
  std::string_view name;  // KeyboardEvent.key
  int number;             // 0: a final letter alone
  char final_byte;
  bool ss3;  // without modifiers ESC O final
};

constexpr auto kNamedKeys = std::to_array<NamedKey>({
    {"ArrowUp", 0, 'A', false},   {"ArrowDown", 0, 'B', false}, {"ArrowRight", 0, 'C', false},
    {"ArrowLeft", 0, 'D', false}, {"Home", 0, 'H', false},      {"End", 0, 'F', false},
    {"Insert", 2, '~', false},    {"Delete", 3, '~', false},    {"PageUp", 5, '~', false},
    {"PageDown", 6, '~', false},  {"F1", 0, 'P', true},         {"F2", 0, 'Q', true},
    {"F3", 0, 'R', true},         {"F4", 0, 'S', true},         {"F5", 15, '~', false},
    {"F6", 17, '~', false},       {"F7", 18, '~', false},       {"F8", 19, '~', false},
    {"F9", 20, '~', false},       {"F10", 21, '~', false},      {"F11", 23, '~', false},
    {"F12", 24, '~', false},
});

// Keys with a character of their own that KeyboardEvent.key names.
struct ControlKey {
  std::string_view name;
  std::uint8_t byte;
};
constexpr auto kControlKeys = std::to_array<ControlKey>({
    {"Enter", 0x0D},
    {"Tab", 0x09},
    {"Backspace", 0x08},
    {"Escape", kEscape},
});

// The one code point of a UTF-8 text, if it is one.
std::optional<char32_t> single_code_point(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t length = 1;
  char32_t cp = lead;
  if (lead >= 0xF0) {
    length = 4;
    cp = lead & 0x07U;
  } else if (lead >= 0xE0) {
    length = 3;
    cp = lead & 0x0FU;
  } else if (lead >= 0xC0) {
    length = 2;
    cp = lead & 0x1FU;
  }
  if (text.size() != length) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    cp = (cp << 6) | (static_cast<std::uint8_t>(text[i]) & 0x3FU);
  }
  return cp;
}

// The byte whose code page 437 glyph is the character.
std::optional<std::uint8_t> cp437_byte(char32_t cp) {
  for (unsigned byte = 1; byte < 0x100; ++byte) {
    if (cp437_glyph(static_cast<std::uint8_t>(byte)) == cp) {
      return static_cast<std::uint8_t>(byte);
    }
  }
  return std::nullopt;
}

TerminalInput bytes(std::string text) { return {TerminalInput::Kind::kBytes, std::move(text)}; }

TerminalInput named_key(const NamedKey& row, const BrowserKey& key) {
  const int modifier = 1 + (key.shift ? 1 : 0) + (key.alt ? 2 : 0) + (key.ctrl ? 4 : 0);
  std::string out(1, static_cast<char>(kEscape));
  if (modifier == 1) {
    out += row.ss3 ? 'O' : '[';
    if (row.number != 0) {
      out += std::to_string(row.number);
    }
  } else {
    out += '[';
    out += std::to_string(row.number != 0 ? row.number : 1);
    out += ';';
    out += std::to_string(modifier);
  }
  out += row.final_byte;
  return bytes(out);
}

// The character that Alt goes with: the one typed, or, where the browser
// gives another (a Mac's Option key), the key's own letter or digit.
std::optional<char> alt_character(const BrowserKey& key) {
  if (key.key.size() == 1 && key.key[0] > ' ' && key.key[0] < 0x7F) {
    return key.key[0];
  }
  if (key.code.size() == 4 && key.code.starts_with("Key")) {
    const char letter = key.code[3];
    return key.shift ? letter : static_cast<char>(letter - 'A' + 'a');
  }
  if (key.code.size() == 6 && key.code.starts_with("Digit")) {
    return key.code[5];
  }
  if (key.code == "Minus") {
    return '-';
  }
  if (key.code == "Equal") {
    return '=';
  }
  return std::nullopt;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

TerminalInput terminal_input(const BrowserKey& key) {
  if (key.meta) {
    return {};  // the system's and the browser's own shortcuts
  }
  const bool ctrl_only = key.ctrl && !key.alt && !key.alt_graph;
  const bool ctrl_c = ctrl_only && (key.key == "c" || key.key == "C");
  if (ctrl_c && key.text_selected) {
    return {};  // the browser copies the text
  }
  if (key.key == "Cancel" || (key.code == "Pause" && key.ctrl) || ctrl_c) {
    return {TerminalInput::Kind::kBreak, {}};
  }
  if (const auto* row = std::find_if(kNamedKeys.begin(), kNamedKeys.end(),
                                     [&](const NamedKey& r) { return r.name == key.key; });
      row != kNamedKeys.end()) {
    return named_key(*row, key);
  }
  if (key.key == "Tab" && key.shift) {
    return bytes("\x1b[Z");
  }
  if (const auto* row = std::find_if(kControlKeys.begin(), kControlKeys.end(),
                                     [&](const ControlKey& r) { return r.name == key.key; });
      row != kControlKeys.end()) {
    return bytes(std::string(1, static_cast<char>(row->byte)));
  }
  if (ctrl_only) {
    if (key.key.size() == 1 && is_letter(key.key[0])) {
      return bytes(std::string(1, static_cast<char>(key.key[0] & 0x1F)));
    }
    return {};
  }
  if (key.alt && !key.ctrl && !key.alt_graph) {
    if (const auto c = alt_character(key)) {
      return bytes(std::string{static_cast<char>(kEscape), *c});
    }
    return {};
  }
  if (const auto cp = single_code_point(key.key)) {
    if (const auto byte = cp437_byte(*cp)) {
      return bytes(std::string(1, static_cast<char>(*byte)));
    }
  }
  return {};
}

}  // namespace cnfconv::platform
