#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/common/key_decoder.h"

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

}  // namespace cnfconv::platform
