#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace cnfconv::platform {

inline constexpr std::uint8_t kEscape = 0x1B;

// How far a begun escape sequence has come.
enum class Stage : std::uint8_t {
  kEscape,         // ESC
  kCsiEntry,       // ESC [
  kParameters,     // ESC [ or ESC O, then parameter bytes
  kIntermediates,  // then intermediate bytes
  kLinuxFunction,  // ESC [ [: one letter to come (the Linux console's F1 to F5)
  kString,         // a control string (OSC, DCS, APC, PM, SOS): up to BEL or ST
  kStringEscape,   // an ESC inside a control string: ST when a backslash follows
};

// What the next byte does to a begun sequence.
enum class Step : std::uint8_t {
  kMore,         // the byte belongs to the sequence, which goes on
  kComplete,     // the byte is the sequence's last
  kBroken,       // the byte does not belong to it: the sequence ends before it
  kEscapeAgain,  // the control string ended before its ESC, which begins a new
                 // sequence that the byte goes on with
};

struct Advance {
  Step step;
  Stage stage;  // the stage behind the byte, for kMore
};

// What `byte` does to a sequence at `stage`.
Advance advance(Stage stage, std::uint8_t byte);

// The key an escape sequence stands for, by what it gives the run.
struct EscapeKey {
  enum class Gives {
    kScanCode,  // a key without a character code: 0, then `scan`
    kEscape,    // the Esc key itself: the character 27
    kNone,      // not a key of the PC keyboard: its bytes are dropped
  };
  Gives gives;
  std::uint8_t scan;
};

// The longest sequence that is a key of the PC keyboard ("ESC [21;3~");
// a longer one is none.
inline constexpr std::size_t kLongestKey = 7;

// The key of `sequence`, ESC first: complete (its last byte was kComplete)
// or cut short, when no more came in time after its last byte.
EscapeKey key_of(std::span<const std::uint8_t> sequence, bool complete);

}  // namespace cnfconv::platform
