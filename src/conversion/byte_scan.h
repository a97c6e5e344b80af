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

// The high bit of the lowest marked byte is set where the byte of w is
// below n (n at most 0x80); bytes above it may be marked wrongly, so this
// only tells whether any byte is below n.
inline std::uint64_t any_below(std::uint64_t w, std::uint8_t n) {
  return (w - n * kOnes) & ~w & kHigh;
}

// Bytes are scanned in blocks of four words: a block without the byte costs
// one test of the four joined.  `maybe` may mark words that hold no such
// byte, never miss one; `mark` marks exactly, eight bytes at a time; `test`
// takes one byte.
inline constexpr std::size_t kBlock = 32;

// Gives the offset of the first byte in [from, to) that `mark` and `test`
// agree on; `to` if none.
template <typename Maybe, typename Mark, typename Test>
std::size_t find(const std::uint8_t* data, std::size_t from, std::size_t to, Maybe maybe, Mark mark,
                 Test test) {
  std::size_t i = from;
  // Short distances are common (the end of a number, of a short line):
  // the first word goes straight to the exact test.
  if (i + 8 <= to) {
    const std::uint64_t m = mark(load(data + i));
    if (m != 0) {
      return i + first_marked(m);
    }
    i += 8;
  }
  for (; i + kBlock <= to; i += kBlock) {
    const std::uint64_t any = maybe(load(data + i)) | maybe(load(data + i + 8)) |
                              maybe(load(data + i + 16)) | maybe(load(data + i + 24));
    if (any == 0) {
      continue;
    }
    for (std::size_t w = i; w < i + kBlock; w += 8) {
      const std::uint64_t m = mark(load(data + w));
      if (m != 0) {
        return w + first_marked(m);
      }
    }
  }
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
  return find(data, from, to, above_space, above_space, [](std::uint8_t b) { return b > 0x20; });
}

// The first blank (0x20 or below).
inline std::size_t find_blank(const std::uint8_t* data, std::size_t from, std::size_t to) {
  const auto blanks = [](std::uint64_t w) { return ~above_space(w) & kHigh; };
  return find(data, from, to, blanks, blanks, [](std::uint8_t b) { return b <= 0x20; });
}

// The first CR or LF.
inline std::size_t find_line_end(const std::uint8_t* data, std::size_t from, std::size_t to) {
  return find(
      data, from, to, [](std::uint64_t w) { return any_below(w, 0x0E); },
      [](std::uint64_t w) {
        return zero_bytes(w ^ (0x0D * kOnes)) | zero_bytes(w ^ (0x0A * kOnes));
      },
      [](std::uint8_t b) { return b == 0x0D || b == 0x0A; });
}

}  // namespace cnfconv::scan
