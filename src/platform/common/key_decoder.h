#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace cnfconv::platform {

inline constexpr std::uint8_t kEscape = 0x1B;

// What the bytes that start with ESC mean as one key.
struct EscapeKey {
  enum class Kind {
    kNeedMore,    // a sequence has begun; wait for more bytes
    kScanCode,    // a key without a character code: 0, then `scan`
    kLoneEscape,  // the Esc key itself: the character 27
    kUnknown,     // not a key of the PC keyboard: drop the bytes
  };
  Kind kind;
  std::size_t length;  // bytes taken from the front of the input
  std::uint8_t scan;
};

// Decodes the key at the front of `bytes`, which begins with ESC.
// `complete` says that no more bytes will come in time: then a begun
// sequence is judged as it stands instead of kNeedMore.
EscapeKey decode_escape(std::span<const std::uint8_t> bytes, bool complete);

}  // namespace cnfconv::platform
