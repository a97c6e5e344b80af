#pragma once

// Scanning a buffer of the translation table text for the next byte of a
// class, eight bytes at a time.  A large file is mostly blanks or one long
// line, and these scans are where the reader spends its time.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cnfconv::scan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
inline constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;

inline std::uint64_t load(const std::uint8_t* p) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The high bit of each byte of the result is set where the byte of w is
// above 0x20, exactly: no carry crosses from one byte into the next.
inline std::uint64_t above_space(std::uint64_t w) {
  return (((w & kLow7) + 0x5F * kOnes) | w) & kHigh;
}

// The high bit of each byte of the result is set where the byte of w is 0.
inline std::uint64_t zero_bytes(std::uint64_t w) { return ~(((w & kLow7) + kLow7) | w) & kHigh; }

inline std::size_t first_marked(std::uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(mask)) / 8;
  }
}

// Gives the offset of the first byte in [from, to) for which `mark`, over
// eight bytes at a time, and `test`, over one byte, agree; `to` if none.
template <typename Mark, typename Test>
std::size_t find(const std::uint8_t* data, std::size_t from, std::size_t to, Mark mark, Test test) {
  std::size_t i = from;
  for (; i + 8 <= to; i += 8) {
    const std::uint64_t m = mark(load(data + i));
    if (m != 0) {
      return i + first_marked(m);
    }
  }
  for (; i < to; ++i) {
    if (test(data[i])) {
      return i;
    }
  }
  return to;
}

// The first token character (above 0x20).
inline std::size_t find_token_char(const std::uint8_t* data, std::size_t from, std::size_t to) {
  return find(data, from, to, above_space, [](std::uint8_t b) { return b > 0x20; });
}

// The first blank (0x20 or below).
inline std::size_t find_blank(const std::uint8_t* data, std::size_t from, std::size_t to) {
  return find(
      data, from, to, [](std::uint64_t w) { return ~above_space(w) & kHigh; },
      [](std::uint8_t b) { return b <= 0x20; });
}

// The first CR or LF.
inline std::size_t find_line_end(const std::uint8_t* data, std::size_t from, std::size_t to) {
  return find(
      data, from, to,
      [](std::uint64_t w) {
        return zero_bytes(w ^ (0x0D * kOnes)) | zero_bytes(w ^ (0x0A * kOnes));
      },
      [](std::uint8_t b) { return b == 0x0D || b == 0x0A; });
}

}  // namespace cnfconv::scan
