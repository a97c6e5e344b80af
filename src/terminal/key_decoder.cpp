#include "terminal/key_decoder.h"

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
constexpr auto kKeys = std::to_array<KeyRow>({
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
});

// The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
constexpr auto kLinuxConsoleF = std::to_array<std::uint8_t>({0x3B, 0x3C, 0x3D, 0x3E, 0x3F});
static_assert(kLinuxConsoleF.size() == 'E' - 'A' + 1);

// Alt with a letter: the scan code of the letter's key.
constexpr auto kAltLetter = std::to_array<std::uint8_t>({
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // a to m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // n to z
});
static_assert(kAltLetter.size() == 26);

// Alt with 0 to 9, then '-' and '='.
constexpr auto kAltDigit =
    std::to_array<std::uint8_t>({0x81, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80});
static_assert(kAltDigit.size() == 10);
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

EscapeKey scan_key(std::uint8_t scan) {
  if (scan == 0) {
    return {EscapeKey::Gives::kNone, 0};
  }
  return {EscapeKey::Gives::kScanCode, scan};
}

constexpr EscapeKey kNoKey = {EscapeKey::Gives::kNone, 0};

EscapeKey alt_key(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') {
    return scan_key(kAltLetter[c - 'a']);
  }
  if (c >= 'A' && c <= 'Z') {
    return scan_key(kAltLetter[c - 'A']);
  }
  if (c >= '0' && c <= '9') {
    return scan_key(kAltDigit[c - '0']);
  }
  if (c == '-') {
    return scan_key(kAltMinus);
  }
  if (c == '=') {
    return scan_key(kAltEquals);
  }
  return kNoKey;
}

// The bytes as ECMA-48 sorts them, with the few that open a sequence of
// their own behind ESC apart.
enum class ByteClass : std::uint8_t {
  kBell,          // 0x07: ends a control string
  kEscape,        // 0x1B
  kControl,       // the other C0 bytes and DEL
  kSpace,         // 0x20: an intermediate byte, but no Alt key behind ESC
  kIntermediate,  // 0x21 to 0x2F
  kParameter,     // 0x30 to 0x3F
  kBracket,       // '[': CSI behind ESC
  kLetterO,       // 'O': SS3 behind ESC
  kStringStart,   // ']' OSC, 'P' DCS, '_' APC, '^' PM, 'X' SOS behind ESC
  kBackslash,     // '\': ST behind ESC
  kFinal,         // the other bytes 0x40 to 0x7E
  kHigh,          // 0x80 to 0xFF
};
constexpr std::size_t kByteClasses = 12;
constexpr std::size_t kStages = 7;

ByteClass class_of(std::uint8_t b) {
  if (b == 0x07) {
    return ByteClass::kBell;
  }
  if (b == kEscape) {
    return ByteClass::kEscape;
  }
  if (b < 0x20 || b == 0x7F) {
    return ByteClass::kControl;
  }
  if (b >= 0x80) {
    return ByteClass::kHigh;
  }
  if (b == 0x20) {
    return ByteClass::kSpace;
  }
  if (b < 0x30) {
    return ByteClass::kIntermediate;
  }
  if (b < 0x40) {
    return ByteClass::kParameter;
  }
  switch (b) {
    case '[':
      return ByteClass::kBracket;
    case 'O':
      return ByteClass::kLetterO;
    case ']':
    case 'P':
    case '_':
    case '^':
    case 'X':
      return ByteClass::kStringStart;
    case '\\':
      return ByteClass::kBackslash;
    default:
      return ByteClass::kFinal;
  }
}

// The cells of the table below: go on at a stage, or end the sequence.
constexpr Advance kCsi = {Step::kMore, Stage::kCsiEntry};
constexpr Advance kPar = {Step::kMore, Stage::kParameters};
constexpr Advance kInt = {Step::kMore, Stage::kIntermediates};
constexpr Advance kLin = {Step::kMore, Stage::kLinuxFunction};
constexpr Advance kStr = {Step::kMore, Stage::kString};
constexpr Advance kStE = {Step::kMore, Stage::kStringEscape};
constexpr Advance kDone = {Step::kComplete, Stage::kEscape};
constexpr Advance kCut = {Step::kBroken, Stage::kEscape};
constexpr Advance kAnew = {Step::kEscapeAgain, Stage::kEscape};

// One row per stage, one column per byte class, both in the order of their
// enums.
// clang-format off
constexpr std::array<std::array<Advance, kByteClasses>, kStages> kAdvance = {{
    // bell ESC    control space inter. param. '['    'O'    string '\'    final  high
    // ESC: a printable byte is an Alt key; '[' and 'O' open a control
    // sequence, the string starts a control string.
    {kCut,  kCut,  kCut,  kCut,  kDone, kDone, kCsi,  kPar,  kStr,  kDone, kDone, kCut},
    // ESC [
    {kCut,  kCut,  kCut,  kInt,  kInt,  kPar,  kLin,  kDone, kDone, kDone, kDone, kCut},
    // parameter bytes
    {kCut,  kCut,  kCut,  kInt,  kInt,  kPar,  kDone, kDone, kDone, kDone, kDone, kCut},
    // intermediate bytes: a parameter byte behind them breaks the sequence
    {kCut,  kCut,  kCut,  kInt,  kInt,  kCut,  kDone, kDone, kDone, kDone, kDone, kCut},
    // ESC [ [: a letter
    {kCut,  kCut,  kCut,  kCut,  kCut,  kCut,  kDone, kDone, kDone, kDone, kDone, kCut},
    // a control string: every byte up to BEL or ESC
    {kDone, kStE,  kStr,  kStr,  kStr,  kStr,  kStr,  kStr,  kStr,  kStr,  kStr,  kStr},
    // ESC in a control string: with '\' it is ST
    {kAnew, kAnew, kAnew, kAnew, kAnew, kAnew, kAnew, kAnew, kAnew, kDone, kAnew, kAnew},
}};
// clang-format on

bool is_parameter(std::uint8_t c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate(std::uint8_t c) { return c >= 0x20 && c <= 0x2F; }

// A whole control sequence: ESC, its introducer ('[' or 'O'), parameter
// bytes, intermediate bytes, a final byte.
EscapeKey control_sequence_key(std::span<const std::uint8_t> bytes) {
  const char introducer = static_cast<char>(bytes[1]);
  const std::size_t final_at = bytes.size() - 1;
  std::size_t i = 2;
  while (i < final_at && is_parameter(bytes[i])) {
    ++i;
  }
  const std::size_t parameters_end = i;
  while (i < final_at && is_intermediate(bytes[i])) {
    ++i;
  }
  if (parameters_end != final_at || i != final_at) {
    return kNoKey;  // intermediate bytes: no key sends them
  }

  // Split "first;modifier" and drop a leading "1;" so that "[1;5A" looks
  // up as "[A" with Ctrl.
  std::string_view params(reinterpret_cast<const char*>(bytes.data()) + 2, parameters_end - 2);
  const auto final_byte = static_cast<char>(bytes[final_at]);
  Modifier modifier = Modifier::kNone;
  if (const auto semi = params.find(';'); semi != std::string_view::npos) {
    const std::string_view mod = params.substr(semi + 1);
    if (mod.size() != 1 || mod[0] < '0' || mod[0] > '9') {
      return kNoKey;
    }
    modifier = modifier_of(mod[0] - '0');
    params = params.substr(0, semi);
    if (params == "1" && final_byte != '~') {
      params = {};
    }
  }
  std::array<char, kLongestKey> id{};
  if (params.size() + 2 > id.size()) {
    return kNoKey;
  }
  id[0] = introducer;
  std::copy(params.begin(), params.end(), id.begin() + 1);
  id[params.size() + 1] = final_byte;
  const std::string_view wanted(id.data(), params.size() + 2);
  const auto* row = std::find_if(kKeys.begin(), kKeys.end(),
                                 [wanted](const KeyRow& r) { return r.id == wanted; });
  if (row == kKeys.end()) {
    return kNoKey;
  }
  return scan_key(scan_of(*row, modifier));
}

}  // namespace

Advance advance(Stage stage, std::uint8_t byte) {
  return kAdvance[static_cast<std::size_t>(stage)][static_cast<std::size_t>(class_of(byte))];
}

EscapeKey key_of(std::span<const std::uint8_t> sequence, bool complete) {
  if (sequence.size() < 2) {
    return {EscapeKey::Gives::kEscape, 0};  // ESC alone
  }
  if (sequence.size() == 2) {
    // Alt with a character; an introducer alone is Alt with it too, as
    // ESC O is Alt+Shift+O.
    return alt_key(sequence[1]);
  }
  if (!complete || sequence.size() > kLongestKey) {
    return kNoKey;
  }
  if (sequence[1] == '[' && sequence[2] == '[') {
    const std::uint8_t f = sequence.size() == 4 ? sequence[3] : 0;
    return f >= 'A' && f <= 'E' ? scan_key(kLinuxConsoleF[f - 'A']) : kNoKey;
  }
  if (sequence[1] == '[' || sequence[1] == 'O') {
    return control_sequence_key(sequence);
  }
  return kNoKey;  // a control string
}

}  // namespace cnfconv::platform
