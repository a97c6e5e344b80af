#include "platform/common/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace cnfconv::platform {
namespace {

using Kind = EscapeKey::Kind;

std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct KeyCase {
  std::string sequence;  // behind the ESC
  Kind kind;
  std::size_t length;  // with the ESC
  std::uint8_t scan;
};

TEST(DecodeEscape, CompleteSequences) {
  const KeyCase cases[] = {
      // The keys the menu answers to.
      {"[6~", Kind::kScanCode, 4, 0x51},     // PgDn
      {"[21;3~", Kind::kScanCode, 7, 0x71},  // Alt+F10
      {"n", Kind::kScanCode, 2, 0x31},       // Alt+N
      {"N", Kind::kScanCode, 2, 0x31},       // Alt+Shift+N
      {"m", Kind::kScanCode, 2, 0x32},       // Alt+M
      // Function keys in their forms.
      {"OP", Kind::kScanCode, 3, 0x3B},
      {"[11~", Kind::kScanCode, 5, 0x3B},
      {"[[A", Kind::kScanCode, 4, 0x3B},
      {"[[E", Kind::kScanCode, 4, 0x3F},
      {"[1;2P", Kind::kScanCode, 6, 0x54},   // Shift+F1
      {"[15~", Kind::kScanCode, 5, 0x3F},    // F5
      {"[15;5~", Kind::kScanCode, 7, 0x62},  // Ctrl+F5
      {"[21~", Kind::kScanCode, 5, 0x44},    // F10
      {"[23~", Kind::kScanCode, 5, 0x85},    // F11
      {"[24;2~", Kind::kScanCode, 7, 0x88},  // Shift+F12
      // Cursor and editing keys.
      {"[A", Kind::kScanCode, 3, 0x48},
      {"OA", Kind::kScanCode, 3, 0x48},
      {"[1;5A", Kind::kScanCode, 6, 0x8D},  // Ctrl+Up
      {"[1;3D", Kind::kScanCode, 6, 0x9B},  // Alt+Left
      {"[1;2C", Kind::kScanCode, 6, 0x4D},  // Shift+Right: as plain on the PC
      {"[H", Kind::kScanCode, 3, 0x47},
      {"[1~", Kind::kScanCode, 4, 0x47},
      {"[F", Kind::kScanCode, 3, 0x4F},
      {"[4~", Kind::kScanCode, 4, 0x4F},
      {"[2~", Kind::kScanCode, 4, 0x52},
      {"[3~", Kind::kScanCode, 4, 0x53},
      {"[3;5~", Kind::kScanCode, 6, 0x93},  // Ctrl+Del
      {"[5~", Kind::kScanCode, 4, 0x49},
      {"[6;5~", Kind::kScanCode, 6, 0x76},  // Ctrl+PgDn
      {"[Z", Kind::kScanCode, 3, 0x0F},     // Shift+Tab
      {"1", Kind::kScanCode, 2, 0x78},      // Alt+1
      {"0", Kind::kScanCode, 2, 0x81},
      {"=", Kind::kScanCode, 2, 0x83},
      // No key of the PC keyboard: dropped whole.
      {"[99~", Kind::kUnknown, 5, 0},
      {"[1;6A", Kind::kUnknown, 6, 0},  // Ctrl+Shift+Up
      {"[200~", Kind::kUnknown, 6, 0},
      {"[?1;2c", Kind::kUnknown, 7, 0},
      {"!", Kind::kUnknown, 2, 0},
      {"[[Z", Kind::kUnknown, 4, 0},
      // ESC before a control byte is the Esc key; the byte is a key itself.
      {"\x1b", Kind::kLoneEscape, 1, 0},
      {"\r", Kind::kLoneEscape, 1, 0},
      {"\xe9", Kind::kLoneEscape, 1, 0},
  };
  for (const KeyCase& c : cases) {
    const EscapeKey k = decode_escape(bytes("\x1b" + c.sequence + "xyz"), false);
    EXPECT_EQ(k.kind, c.kind) << c.sequence;
    EXPECT_EQ(k.length, c.length) << c.sequence;
    EXPECT_EQ(k.scan, c.scan) << c.sequence;
  }
}

TEST(DecodeEscape, BegunSequencesWaitForMore) {
  for (const std::string s : {"", "[", "[2", "[21;", "[21;3", "O", "[[", "[1;5"}) {
    EXPECT_EQ(decode_escape(bytes("\x1b" + s), false).kind, Kind::kNeedMore) << s;
  }
}

TEST(DecodeEscape, CutShortIsJudgedAsItStands) {
  EXPECT_EQ(decode_escape(bytes("\x1b"), true).kind, Kind::kLoneEscape);
  const EscapeKey alt_o = decode_escape(bytes("\x1bO"), true);
  EXPECT_EQ(alt_o.kind, Kind::kScanCode);
  EXPECT_EQ(alt_o.scan, 0x18);
  for (const std::string s : {"[", "[2", "[[", "[21;3"}) {
    const EscapeKey k = decode_escape(bytes("\x1b" + s), true);
    EXPECT_EQ(k.kind, Kind::kUnknown) << s;
    EXPECT_EQ(k.length, s.size() + 1) << s;
  }
}

TEST(DecodeEscape, ABrokenSequenceDropsWhatCameAndLeavesTheRest) {
  const EscapeKey k = decode_escape(bytes("\x1b[2\x01"), false);
  EXPECT_EQ(k.kind, Kind::kUnknown);
  EXPECT_EQ(k.length, 3U);
}

}  // namespace
}  // namespace cnfconv::platform
