#include "platform/common/key_decoder.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace cnfconv::platform {
namespace {

// The PC scan codes of a key, plain and with Shift, Ctrl or Alt; 0 where
// the PC keyboard has none.
struct KeyRow {
  std::string_view id;  // the sequence with ESC and any modifier removed
  std::uint8_t plain;
  std::uint8_t shift;
  std::uint8_t ctrl;
  std::uint8_t alt;
};

// Cursor keys in normal ("[A") and application ("OA") mode, the editing
// keys in their vt220 and xterm forms, F1 to F12 in the xterm, vt220 and
// Linux console ("[[A") forms.
constexpr std::array<KeyRow, 43> kKeys = {{
    {"[A", 0x48, 0x48, 0x8D, 0x98},   {"OA", 0x48, 0x48, 0x8D, 0x98},    // Up
    {"[B", 0x50, 0x50, 0x91, 0xA0},   {"OB", 0x50, 0x50, 0x91, 0xA0},    // Down
    {"[C", 0x4D, 0x4D, 0x74, 0x9D},   {"OC", 0x4D, 0x4D, 0x74, 0x9D},    // Right
    {"[D", 0x4B, 0x4B, 0x73, 0x9B},   {"OD", 0x4B, 0x4B, 0x73, 0x9B},    // Left
    {"[H", 0x47, 0x47, 0x77, 0x97},   {"OH", 0x47, 0x47, 0x77, 0x97},    // Home
    {"[1~", 0x47, 0x47, 0x77, 0x97},  {"[7~", 0x47, 0x47, 0x77, 0x97},   // Home
    {"[F", 0x4F, 0x4F, 0x75, 0x9F},   {"OF", 0x4F, 0x4F, 0x75, 0x9F},    // End
    {"[4~", 0x4F, 0x4F, 0x75, 0x9F},  {"[8~", 0x4F, 0x4F, 0x75, 0x9F},   // End
    {"[2~", 0x52, 0x52, 0x92, 0xA2},                                     // Insert
    {"[3~", 0x53, 0x53, 0x93, 0xA3},                                     // Delete
    {"[5~", 0x49, 0x49, 0x84, 0x99},                                     // PgUp
    {"[6~", 0x51, 0x51, 0x76, 0xA1},                                     // PgDn
    {"OP", 0x3B, 0x54, 0x5E, 0x68},   {"[P", 0x3B, 0x54, 0x5E, 0x68},    // F1
    {"OQ", 0x3C, 0x55, 0x5F, 0x69},   {"[Q", 0x3C, 0x55, 0x5F, 0x69},    // F2
    {"OR", 0x3D, 0x56, 0x60, 0x6A},   {"[R", 0x3D, 0x56, 0x60, 0x6A},    // F3
    {"OS", 0x3E, 0x57, 0x61, 0x6B},   {"[S", 0x3E, 0x57, 0x61, 0x6B},    // F4
    {"[11~", 0x3B, 0x54, 0x5E, 0x68}, {"[12~", 0x3C, 0x55, 0x5F, 0x69},  // F1, F2
    {"[13~", 0x3D, 0x56, 0x60, 0x6A}, {"[14~", 0x3E, 0x57, 0x61, 0x6B},  // F3, F4
    {"[15~", 0x3F, 0x58, 0x62, 0x6C}, {"[17~", 0x40, 0x59, 0x63, 0x6D},  // F5, F6
    {"[18~", 0x41, 0x5A, 0x64, 0x6E}, {"[19~", 0x42, 0x5B, 0x65, 0x6F},  // F7, F8
    {"[20~", 0x43, 0x5C, 0x66, 0x70}, {"[21~", 0x44, 0x5D, 0x67, 0x71},  // F9, F10
    {"[23~", 0x85, 0x87, 0x89, 0x8B}, {"[24~", 0x86, 0x88, 0x8A, 0x8C},  // F11, F12
    {"[Z", 0x0F, 0x0F, 0x00, 0x00},                                      // Shift+Tab
}};

// The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
constexpr std::array<std::uint8_t, 5> kLinuxConsoleF = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// Alt with a letter: the scan code of the letter's key.
constexpr std::array<std::uint8_t, 26> kAltLetter = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // a to m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // n to z
};

// Alt with 0 to 9, then '-' and '='.
constexpr std::array<std::uint8_t, 10> kAltDigit = {0x81, 0x78, 0x79, 0x7A, 0x7B,
                                                    0x7C, 0x7D, 0x7E, 0x7F, 0x80};
constexpr std::uint8_t kAltMinus = 0x82;
constexpr std::uint8_t kAltEquals = 0x83;

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
enum class Modifier { kNone, kShift, kCtrl, kAlt, kOther };

Modifier modifier_of(int parameter) {
  switch (parameter) {
    case 1:
      return Modifier::kNone;
    case 2:
      return Modifier::kShift;
    case 3:
      return Modifier::kAlt;
    case 5:
      return Modifier::kCtrl;
    default:
      return Modifier::kOther;
  }
}

std::uint8_t scan_of(const KeyRow& row, Modifier m) {
  switch (m) {
    case Modifier::kNone:
      return row.plain;
    case Modifier::kShift:
      return row.shift;
    case Modifier::kCtrl:
      return row.ctrl;
    case Modifier::kAlt:
      return row.alt;
    case Modifier::kOther:
      break;
  }
  return 0;
}

EscapeKey key(std::size_t length, std::uint8_t scan) {
  if (scan == 0) {
    return {EscapeKey::Kind::kUnknown, length, 0};
  }
  return {EscapeKey::Kind::kScanCode, length, scan};
}

EscapeKey alt_key(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') {
    return key(2, kAltLetter[c - 'a']);
  }
  if (c >= 'A' && c <= 'Z') {
    return key(2, kAltLetter[c - 'A']);
  }
  if (c >= '0' && c <= '9') {
    return key(2, kAltDigit[c - '0']);
  }
  if (c == '-') {
    return key(2, kAltMinus);
  }
  if (c == '=') {
    return key(2, kAltEquals);
  }
  return key(2, 0);
}

bool is_parameter(std::uint8_t c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate(std::uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool is_final(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }

// A control sequence behind ESC and its introducer ('[' or 'O'): parameter
// bytes, intermediate bytes, a final byte.
EscapeKey decode_sequence(std::span<const std::uint8_t> bytes, bool complete) {
  const char introducer = static_cast<char>(bytes[1]);
  std::size_t i = 2;
  while (i < bytes.size() && is_parameter(bytes[i])) {
    ++i;
  }
  const std::size_t parameters_end = i;
  while (i < bytes.size() && is_intermediate(bytes[i])) {
    ++i;
  }
  if (i == bytes.size()) {
    if (!complete) {
      return {EscapeKey::Kind::kNeedMore, 0, 0};
    }
    // ESC O alone is Alt with Shift and O; anything else cut short is junk.
    if (introducer == 'O' && i == 2) {
      return alt_key('O');
    }
    return key(i, 0);
  }
  if (!is_final(bytes[i])) {
    return key(i, 0);  // broken: drop what came so far
  }
  const std::size_t length = i + 1;
  if (parameters_end != i) {
    return key(length, 0);
  }

  // Split "first;modifier" and drop a leading "1;" so that "[1;5A" looks
  // up as "[A" with Ctrl.
  std::string_view params(reinterpret_cast<const char*>(bytes.data()) + 2, parameters_end - 2);
  Modifier modifier = Modifier::kNone;
  if (const auto semi = params.find(';'); semi != std::string_view::npos) {
    const std::string_view mod = params.substr(semi + 1);
    if (mod.size() != 1 || mod[0] < '0' || mod[0] > '9') {
      return key(length, 0);
    }
    modifier = modifier_of(mod[0] - '0');
    params = params.substr(0, semi);
    if (params == "1" && bytes[i] != '~') {
      params = {};
    }
  }
  std::array<char, 8> id{};
  if (params.size() + 2 > id.size()) {
    return key(length, 0);
  }
  id[0] = introducer;
  std::ranges::copy(params, id.begin() + 1);
  id[params.size() + 1] = static_cast<char>(bytes[i]);
  const std::string_view wanted(id.data(), params.size() + 2);
  const auto* row = std::ranges::find(kKeys, wanted, &KeyRow::id);
  if (row == kKeys.end()) {
    return key(length, 0);
  }
  return key(length, scan_of(*row, modifier));
}

}  // namespace

EscapeKey decode_escape(std::span<const std::uint8_t> bytes, bool complete) {
  if (bytes.size() < 2) {
    if (!complete) {
      return {EscapeKey::Kind::kNeedMore, 0, 0};
    }
    return {EscapeKey::Kind::kLoneEscape, 1, 0};
  }
  const std::uint8_t next = bytes[1];
  if (next == '[' && bytes.size() >= 3 && bytes[2] == '[') {
    // The Linux console's F1 to F5.
    if (bytes.size() < 4) {
      return complete ? key(3, 0) : EscapeKey{EscapeKey::Kind::kNeedMore, 0, 0};
    }
    const std::uint8_t f = bytes[3];
    return key(4, f >= 'A' && f <= 'E' ? kLinuxConsoleF[f - 'A'] : 0);
  }
  if (next == '[' || next == 'O') {
    return decode_sequence(bytes, complete);
  }
  if (next > 0x20 && next < 0x7F) {
    return alt_key(next);
  }
  // ESC followed by a control character or a high byte: the Esc key, and
  // the next byte is a key of its own.
  return {EscapeKey::Kind::kLoneEscape, 1, 0};
}

}  // namespace cnfconv::platform
