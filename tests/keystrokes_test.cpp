#include "terminal/keystrokes.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cnfconv::platform {
namespace {

using namespace std::string_literals;

// The characters of a key without a character code: 0, then its scan code.
std::string scan(std::uint8_t code) { return {'\0', static_cast<char>(code)}; }

// The pieces one after another.  (g++ 12 warns wrongly about the overlap
// of a literal added to a string.)
std::string join(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (const std::string_view piece : pieces) {
    out.append(piece);
  }
  return out;
}

// Feeds the bursts byte by byte; behind each burst the wait for more runs
// out.  Gives every character of every key, in order.
std::string keys_of(const std::vector<std::string>& bursts) {
  PendingSequence pending;
  std::string keys;
  const auto take = [&](std::optional<std::uint8_t> input) {
    const Assembled out = assemble(pending, input);
    pending = out.pending;
    keys.append(out.keys.chars.begin(),
                out.keys.chars.begin() + static_cast<std::ptrdiff_t>(out.keys.count));
  };
  for (const std::string& burst : bursts) {
    for (const char c : burst) {
      take(static_cast<std::uint8_t>(c));
    }
    take(std::nullopt);
  }
  return keys;
}

TEST(Keystrokes, FromBytesAndPauses) {
  struct Case {
    const char* name;
    std::vector<std::string> bursts;
    std::string keys;
  };
  const Case cases[] = {
      {"plain keys", {"12q\r"}, "12q\r"},
      {"nothing", {""}, ""},
      {"the Esc key", {"\x1b"}, "\x1b"},
      {"Esc, then a key",
       {"\x1b", "1"},
       "\x1b"
       "1"},
      {"Esc typed twice", {"\x1b\x1b"}, "\x1b\x1b"},
      {"Esc before a sequence", {"\x1b\x1b[A"}, join({"\x1b", scan(0x48)})},
      {"PgDn", {"\x1b[6~"}, scan(0x51)},
      {"Alt+N, then 2", {"\x1bn2"}, join({scan(0x31), "2"})},
      {"Alt+Shift+O alone", {"\x1bO"}, scan(0x18)},
      {"Alt+Shift+O, then Enter", {"\x1bO\r"}, join({scan(0x18), "\r"})},
      {"Alt+Shift+P alone", {"\x1bP"}, scan(0x19)},
      {"Linux console F1", {"\x1b[[A"}, scan(0x3B)},
      {"keys one after another", {"\x1b[A\x1bOP1"}, join({scan(0x48), scan(0x3B), "1"})},
      {"a sequence cut short, then its rest", {"\x1b[", "6~"}, "6~"},
      {"a broken sequence, then 1", {"\x1b[ 1"}, "1"},
      {"a control byte breaks a sequence", {"\x1b[2\x01q"}, "\x01q"},
      {"ESC and a space", {"\x1b 1"}, "\x1b 1"},
      {"ESC and DEL",
       {"\x1b\x7f"
        "1"},
       "\x1b\x7f"
       "1"},
      {"ESC and a high byte", {"\x1b\xe9"}, "\x1b\xe9"},
      {"no key of the PC", {"\x1b[99~2"}, "2"},
      {"a terminal's reply", {"\x1b[?62;22c\x1b[24;80R"}, ""},
      {"OSC up to ST", {"\x1b]11;rgb:0000/0000/0000\x1b\\"}, ""},
      {"OSC up to BEL, then q", {"\x1b]0;title 1\x07q"}, "q"},
      {"OSC with UTF-8 in it",
       {"\x1b]2;\xc3\x9c"
        "12\x07"
        "2"},
       "2"},
      {"DCS", {"\x1bP1$r0m\x1b\\"}, ""},
      {"APC", {"\x1b_Gi=31;OK\x1b\\"}, ""},
      {"PM", {"\x1b^12\x1b\\"}, ""},
      {"SOS", {"\x1bX12\x07"}, ""},
      {"an OSC that an ESC ends", {"\x1b]0;1\x1b[A"}, scan(0x48)},
      {"an OSC cut short by a pause", {"\x1b]11;1", "2"}, "2"},
      {"a CSI of 40 bytes", {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15q1"}, "1"},
      {"a long CSI ending like PgDn", {"\x1b[0000000000000000006~"}, ""},
      {"a long SS3", {"\x1bO1;2;3;4;5;6;7;8;9P"}, ""},
      {"a long OSC", {join({"\x1b]", std::string(5000, '1'), "\x1b\\q"})}, "q"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keys_of(c.bursts), c.keys) << c.name;
  }
}

TEST(Keystrokes, ASequenceWaitsForItsRest) {
  PendingSequence pending;
  for (const char c : "\x1b]11;rgb:00"s) {
    const Assembled out = assemble(pending, static_cast<std::uint8_t>(c));
    EXPECT_EQ(out.keys.count, 0U);
    EXPECT_TRUE(out.pending.begun);
    pending = out.pending;
  }
  EXPECT_FALSE(assemble(pending, 0x07).pending.begun);
}

// The key read loop over a scripted keyboard of bytes: what each ask for a
// byte gives, and the waits it was asked with.
struct ScriptedBytes {
  std::vector<KeyboardByte> script;
  std::vector<int> waits;
  KeyboardByte operator()(int timeout_ms) {
    waits.push_back(timeout_ms);
    if (script.empty()) {
      return {KeyboardByte::Came::kEnd};
    }
    const KeyboardByte next = script.front();
    script.erase(script.begin());
    return next;
  }
};

bool g_break_requested = false;
bool g_break_noted = false;
bool break_requested() { return g_break_requested; }
void note_break() { g_break_noted = true; }

TEST(KeystrokeQueue, ReadsKeysFromAKeyboardOfBytes) {
  using Came = KeyboardByte::Came;
  const auto byte = [](char c) { return KeyboardByte{Came::kByte, static_cast<std::uint8_t>(c)}; };
  struct Case {
    const char* name;
    std::vector<KeyboardByte> script;
    std::vector<std::optional<std::uint8_t>> keys;  // of one read each
    std::vector<int> waits;
    bool noted;  // the end of the keys noted as a break request
  };
  const int kWait = kEscapeWaitMs;
  const Case cases[] = {
      {"a byte", {byte('1')}, {'1'}, {-1}, false},
      {"PgDn over two reads",
       {byte('\x1b'), byte('['), byte('6'), byte('~')},
       {0, 0x51},
       {-1, kWait, kWait, kWait},
       false},
      {"ESC, then nothing in time", {byte('\x1b'), {Came::kTimedOut}}, {0x1b}, {-1, kWait}, false},
      {"ESC, then the end: the Esc key, then the break",
       {byte('\x1b'), {Came::kEnd}},
       {0x1b, std::nullopt},
       {-1, kWait, -1},
       true},
      {"a break request of the keyboard's", {{Came::kBreak}}, {std::nullopt}, {-1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_break_requested = false;
    g_break_noted = false;
    KeystrokeQueue queue;
    ScriptedBytes bytes{c.script, {}};
    for (const std::optional<std::uint8_t> key : c.keys) {
      EXPECT_EQ(queue.read_key(std::ref(bytes), break_requested, note_break), key);
    }
    EXPECT_EQ(bytes.waits, c.waits);
    EXPECT_EQ(g_break_noted, c.noted);
  }
}

TEST(KeystrokeQueue, ABreakNotedFirstEndsTheReadWithoutAByte) {
  g_break_requested = true;
  KeystrokeQueue queue;
  ScriptedBytes bytes{{{KeyboardByte::Came::kByte, '1'}}, {}};
  EXPECT_EQ(queue.read_key(std::ref(bytes), break_requested, note_break), std::nullopt);
  EXPECT_TRUE(bytes.waits.empty());
  g_break_requested = false;
}

}  // namespace
}  // namespace cnfconv::platform
