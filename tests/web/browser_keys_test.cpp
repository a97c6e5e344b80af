// Keys pressed on the page reach the run as the PC keyboard gives them:
// the characters, and 0 then the scan code for keys without one.

#include "platform/web/browser_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/web/web_console.h"
#include "support/page_view.h"

namespace cnfconv::platform {
namespace {

struct Case {
  const char* what;
  BrowserKey key;
  std::vector<int> chars;  // what the run's key reads give; empty: not a key of the run
};

BrowserKey plain(const char* key, const char* code) { return {key, code}; }
BrowserKey alt(const char* key, const char* code) { return {key, code, false, false, true}; }
BrowserKey ctrl(const char* key, const char* code) { return {key, code, false, true}; }

// The PC's scan codes of these keys, and their characters.
const Case kCases[] = {
    {"1", plain("1", "Digit1"), {'1'}},
    {"q", plain("q", "KeyQ"), {'q'}},
    {"Q", {"Q", "KeyQ", true}, {'Q'}},
    {"space", plain(" ", "Space"), {' '}},
    {"Enter", plain("Enter", "Enter"), {0x0D}},
    {"Esc", plain("Escape", "Escape"), {0x1B}},
    {"Backspace", plain("Backspace", "Backspace"), {0x08}},
    {"Tab", plain("Tab", "Tab"), {0x09}},
    {"e acute, in code page 437", plain("\xc3\xa9", "KeyE"), {0x82}},
    {"Ctrl+A", ctrl("a", "KeyA"), {0x01}},
    {"Alt+N answers 1", alt("n", "KeyN"), {0, 0x31}},
    {"Alt+M answers 2", alt("m", "KeyM"), {0, 0x32}},
    {"Alt+N on a Mac, whose Option key types a character", alt("\xcb\x9c", "KeyN"), {0, 0x31}},
    {"Alt+1", alt("1", "Digit1"), {0, 0x78}},
    {"PgDn", plain("PageDown", "PageDown"), {0, 0x51}},
    {"PgUp", plain("PageUp", "PageUp"), {0, 0x49}},
    {"Alt+F10", alt("F10", "F10"), {0, 0x71}},
    {"F10", plain("F10", "F10"), {0, 0x44}},
    {"F1", plain("F1", "F1"), {0, 0x3B}},
    {"Shift+F1", {"F1", "F1", true}, {0, 0x54}},
    {"F12", plain("F12", "F12"), {0, 0x86}},
    {"Up", plain("ArrowUp", "ArrowUp"), {0, 0x48}},
    {"Ctrl+Left", ctrl("ArrowLeft", "ArrowLeft"), {0, 0x73}},
    {"Delete", plain("Delete", "Delete"), {0, 0x53}},
    {"Shift+Tab", {"Tab", "Tab", true}, {0, 0x0F}},
    {"Shift alone", {"Shift", "ShiftLeft", true}, {}},
    {"a dead key", plain("Dead", "BracketLeft"), {}},
    {"the euro sign, not in code page 437", plain("\xe2\x82\xac", "KeyE"), {}},
    {"Meta+Q, the system's", {"q", "KeyQ", false, false, false, true}, {}},
    {"Ctrl+C with text selected copies it",
     {"c", "KeyC", false, true, false, false, false, true},
     {}},
};

TEST(BrowserKeys, GiveThePcKeyboardsCharacters) {
  for (const Case& c : kCases) {
    // One console each, so that a key's input cannot leak into the next.
    testing::FakePage view;
    WebConsole console(view);
    console.prepare();
    EXPECT_EQ(console.key_event(c.key), !c.chars.empty()) << c.what;
    std::vector<int> got;
    view.on_wait = [&] { console.note_break(); };  // nothing more to come
    while (const auto key = console.read_key()) {
      got.push_back(*key);
    }
    EXPECT_EQ(got, c.chars) << c.what;
  }
}

TEST(BrowserKeys, BreakKeys) {
  const BrowserKey breaks[] = {
      plain("Cancel", "Pause"),  // Ctrl+Break, as browsers name it
      ctrl("Pause", "Pause"),
      ctrl("c", "KeyC"),
      ctrl("C", "KeyC"),
  };
  for (const BrowserKey& key : breaks) {
    EXPECT_EQ(terminal_input(key).kind, TerminalInput::Kind::kBreak) << key.key;
  }
  EXPECT_EQ(terminal_input(plain("c", "KeyC")).kind, TerminalInput::Kind::kBytes);
}

}  // namespace
}  // namespace cnfconv::platform
