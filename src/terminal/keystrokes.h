#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "terminal/key_decoder.h"

namespace cnfconv::platform {

// What the keyboard has given so far of an escape sequence that has begun.
struct PendingSequence {
  bool begun = false;
  Stage stage = Stage::kEscape;
  std::array<std::uint8_t, kLongestKey> bytes{};  // its first bytes, ESC first
  std::size_t length = 0;                         // how many of them `bytes` holds
  bool too_long = false;                          // it went on past kLongestKey bytes
};

// The characters of the keys that one input finished, in order.
struct Keystrokes {
  std::array<std::uint8_t, 4> chars{};
  std::size_t count = 0;
};

struct Assembled {
  PendingSequence pending;
  Keystrokes keys;
};

// One input of the keyboard: a byte, or nothing when the rest of a begun
// sequence did not come in time (or never will).  A byte outside a
// sequence is its own key, ESC begins one; a byte that a begun sequence
// cannot take ends it and is taken anew, as a key or the start of the next
// sequence.
Assembled assemble(const PendingSequence& pending, std::optional<std::uint8_t> input);

// How long the next byte of a begun escape sequence may take before the
// sequence is judged as it stands (a lone ESC is then the Esc key).  A
// terminal sends the bytes of one key in one write, which a slow network
// link may still part by some tens of milliseconds; a person who presses
// Esc and then another key takes longer than 100 ms between the two.
inline constexpr int kEscapeWaitMs = 100;

// What a keyboard of bytes gave when asked for its next byte.
struct KeyboardByte {
  enum class Came : std::uint8_t {
    kByte,      // `byte`
    kTimedOut,  // nothing in the time given
    kEnd,       // the keys have ended: nothing more will come
    kBreak,     // a break request was noted before or during the wait
  };
  Came came = Came::kEnd;
  std::uint8_t byte = 0;
};

// A keyboard of bytes between one key read and the next: the keys its
// bytes have made and not yet given, and the sequence it has begun.
class KeystrokeQueue {
 public:
  // A key read from a keyboard of bytes, the same loop for every such
  // keyboard.  Bytes from `next_byte(timeout_ms)` are taken until they make
  // a key; within a begun sequence the next byte may take kEscapeWaitMs,
  // outside one the wait has no end.  Gives nothing once
  // `break_requested()` tells of a break request, and at the end of the
  // keys, after the keys made before it: that end is a break request,
  // which `note_break()` notes.
  template <typename NextByte, typename BreakRequested, typename NoteBreak>
  std::optional<std::uint8_t> read_key(NextByte&& next_byte, BreakRequested&& break_requested,
                                       NoteBreak&& note_break);

  // How long the next input may take: kEscapeWaitMs within a begun
  // sequence, else -1, no limit.
  [[nodiscard]] int wait_ms() const { return pending_.begun ? kEscapeWaitMs : -1; }
  // A byte, or nothing when wait_ms() passed first or the bytes ended;
  // taken once next() has given every key made before.
  void take(std::optional<std::uint8_t> input);
  // The next key made, if any.
  std::optional<std::uint8_t> next();
  // Drops the keys made and the sequence begun.
  void clear();

 private:
  PendingSequence pending_;
  Keystrokes keys_;
  std::size_t given_ = 0;  // how many of keys_ have been given
};

template <typename NextByte, typename BreakRequested, typename NoteBreak>
std::optional<std::uint8_t> KeystrokeQueue::read_key(NextByte&& next_byte,
                                                     BreakRequested&& break_requested,
                                                     NoteBreak&& note_break) {
  for (;;) {
    if (break_requested()) {
      return std::nullopt;
    }
    if (const std::optional<std::uint8_t> key = next()) {
      return key;
    }
    const int timeout_ms = wait_ms();
    const KeyboardByte got = next_byte(timeout_ms);
    switch (got.came) {
      case KeyboardByte::Came::kByte:
        take(got.byte);
        break;
      case KeyboardByte::Came::kBreak:
        return std::nullopt;
      case KeyboardByte::Came::kEnd:
        if (timeout_ms < 0) {
          note_break();
          return std::nullopt;
        }
        take(std::nullopt);  // the begun sequence is cut short
        break;
      case KeyboardByte::Came::kTimedOut:
        take(std::nullopt);
        break;
    }
  }
}

}  // namespace cnfconv::platform
