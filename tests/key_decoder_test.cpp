#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace cnfconv::platform {
namespace {

using Gives = EscapeKey::Gives;

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Where the stage table ends the sequence ESC + `behind`: how many bytes it
// takes, ESC included, and whether its last byte completed it.
struct Scan {
  std::size_t length;
  bool complete;
};

Scan scan(const std::string& behind) {
  Stage stage = Stage::kEscape;
  for (std::size_t i = 0; i < behind.size(); ++i) {
    const Advance next = advance(stage, static_cast<std::uint8_t>(behind[i]));
    if (next.step == Step::kMore) {
      stage = next.stage;
    } else {
      return {next.step == Step::kComplete ? i + 2 : i + 1, next.step == Step::kComplete};
    }
  }
  return {behind.size() + 1, false};
}

struct KeyCase {
  std::string sequence;  // behind the ESC
  Gives gives;
  std::size_t length;  // with the ESC
  std::uint8_t scan;
};

TEST(KeyDecoder, SequencesFollowedByMoreBytes) {
  const KeyCase cases[] = {
      // The keys the menu answers to.
      {"[6~", Gives::kScanCode, 4, 0x51},     // PgDn
      {"[21;3~", Gives::kScanCode, 7, 0x71},  // Alt+F10
      {"n", Gives::kScanCode, 2, 0x31},       // Alt+N
      {"N", Gives::kScanCode, 2, 0x31},       // Alt+Shift+N
      {"m", Gives::kScanCode, 2, 0x32},       // Alt+M
      // Function keys in their forms.
      {"OP", Gives::kScanCode, 3, 0x3B},
      {"[11~", Gives::kScanCode, 5, 0x3B},
      {"[[A", Gives::kScanCode, 4, 0x3B},
      {"[[E", Gives::kScanCode, 4, 0x3F},
      {"[1;2P", Gives::kScanCode, 6, 0x54},   // Shift+F1
      {"[15~", Gives::kScanCode, 5, 0x3F},    // F5
      {"[15;5~", Gives::kScanCode, 7, 0x62},  // Ctrl+F5
      {"[21~", Gives::kScanCode, 5, 0x44},    // F10
      {"[23~", Gives::kScanCode, 5, 0x85},    // F11
      {"[24;2~", Gives::kScanCode, 7, 0x88},  // Shift+F12
      // Cursor and editing keys.
      {"[A", Gives::kScanCode, 3, 0x48},
      {"OA", Gives::kScanCode, 3, 0x48},
      {"[1;5A", Gives::kScanCode, 6, 0x8D},  // Ctrl+Up
      {"[1;3D", Gives::kScanCode, 6, 0x9B},  // Alt+Left
      {"[1;2C", Gives::kScanCode, 6, 0x4D},  // Shift+Right: as plain on the PC
      {"[H", Gives::kScanCode, 3, 0x47},
      {"[1~", Gives::kScanCode, 4, 0x47},
      {"[F", Gives::kScanCode, 3, 0x4F},
      {"[4~", Gives::kScanCode, 4, 0x4F},
      {"[2~", Gives::kScanCode, 4, 0x52},
      {"[3~", Gives::kScanCode, 4, 0x53},
      {"[3;5~", Gives::kScanCode, 6, 0x93},  // Ctrl+Del
      {"[5~", Gives::kScanCode, 4, 0x49},
      {"[6;5~", Gives::kScanCode, 6, 0x76},  // Ctrl+PgDn
      {"[Z", Gives::kScanCode, 3, 0x0F},     // Shift+Tab
      {"1", Gives::kScanCode, 2, 0x78},      // Alt+1
      {"0", Gives::kScanCode, 2, 0x81},
      {"=", Gives::kScanCode, 2, 0x83},
      // No key of the PC keyboard: dropped whole.
      {"[99~", Gives::kNone, 5, 0},
      {"[1;6A", Gives::kNone, 6, 0},  // Ctrl+Shift+Up
      {"[200~", Gives::kNone, 6, 0},
      {"[?1;2c", Gives::kNone, 7, 0},   // a terminal's device attributes
      {"[12;40R", Gives::kNone, 8, 0},  // a cursor position report
      {"[2 q", Gives::kNone, 5, 0},     // intermediate bytes
      {"[0000000000000006~", Gives::kNone, 19, 0},
      {"O1;2;3;4;5;6;7;8P", Gives::kNone, 18, 0},
      {"!", Gives::kNone, 2, 0},
      {"\\", Gives::kNone, 2, 0},
      {"[[Z", Gives::kNone, 4, 0},
      // Control strings, up to ST or BEL, whatever they hold.
      {"]11;rgb:0000/0000/0000\x1b\\", Gives::kNone, 25, 0},
      {"]0;title 12\x07", Gives::kNone, 13, 0},
      {"P1$r0m\x1b\\", Gives::kNone, 9, 0},
      {"_Gi=1;OK\x1b\\", Gives::kNone, 11, 0},
      {"^12\x1b\\", Gives::kNone, 6, 0},
      {"X1\xc3\x9c\r2\x07", Gives::kNone, 8, 0},
      // ESC before a control byte, a space or a high byte is the Esc key;
      // the byte is a key itself.
      {"\x1b", Gives::kEscape, 1, 0},
      {"\r", Gives::kEscape, 1, 0},
      {" ", Gives::kEscape, 1, 0},
      {"\xe9", Gives::kEscape, 1, 0},
      // A byte that a begun sequence cannot take ends it before that byte.
      {"[2\x01", Gives::kNone, 3, 0},
      {"[ 1", Gives::kNone, 3, 0},
      {"O\r", Gives::kScanCode, 2, 0x18},  // Alt+Shift+O, then Enter
  };
  for (const KeyCase& c : cases) {
    const std::string sequence = "\x1b" + c.sequence;
    const Scan s = scan(c.sequence + "xyz");
    EXPECT_EQ(s.length, c.length) << c.sequence;
    const EscapeKey k = key_of(bytes(sequence).first(s.length), s.complete);
    EXPECT_EQ(k.gives, c.gives) << c.sequence;
    EXPECT_EQ(k.scan, c.scan) << c.sequence;
  }
}

TEST(KeyDecoder, BegunSequencesTakeMore) {
  for (const std::string s : {"", "[", "[2", "[21;", "[21;3", "O", "[[", "[1;5", "[ ", "]", "]11;",
                              "P1$", "]0;\x1b", "X\xff\x01"}) {
    const Scan sc = scan(s);
    EXPECT_FALSE(sc.complete) << s;
    EXPECT_EQ(sc.length, s.size() + 1) << s;
  }
}

TEST(KeyDecoder, ASequenceCutShortIsJudgedAsItStands) {
  struct Case {
    std::string sequence;  // behind the ESC
    Gives gives;
    std::uint8_t scan;
  };
  const Case cases[] = {
      {"", Gives::kEscape, 0},       {"O", Gives::kScanCode, 0x18},  // Alt+Shift+O
      {"P", Gives::kScanCode, 0x19}, {"X", Gives::kScanCode, 0x2D},  // Alt+Shift+P, X
      {"[", Gives::kNone, 0},        {"]", Gives::kNone, 0},        {"[2", Gives::kNone, 0},
      {"[[", Gives::kNone, 0},       {"[21;3", Gives::kNone, 0},    {"]11;rgb", Gives::kNone, 0},
  };
  for (const Case& c : cases) {
    const EscapeKey k = key_of(bytes("\x1b" + c.sequence), false);
    EXPECT_EQ(k.gives, c.gives) << c.sequence;
    EXPECT_EQ(k.scan, c.scan) << c.sequence;
  }
}

TEST(KeyDecoder, AnEscapeInAControlStringThatIsNoStringTerminatorBeginsAgain) {
  EXPECT_EQ(advance(Stage::kStringEscape, '[').step, Step::kEscapeAgain);
  EXPECT_EQ(advance(Stage::kStringEscape, '\\').step, Step::kComplete);
  EXPECT_EQ(advance(Stage::kString, 0x07).step, Step::kComplete);
}

}  // namespace
}  // namespace cnfconv::platform
