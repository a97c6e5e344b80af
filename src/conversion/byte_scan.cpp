#include "conversion/byte_scan.h"

#include <algorithm>
#include <cstring>

// Every x86-64 CPU has SSE2, so that needs no test at run time.  glibc's
// memchr finds one byte with the widest vectors the CPU has; other C
// libraries (MinGW's) are slower at it, and there SSE2 does all the work.
// Other CPUs take the plain loops, and so does a build with
// CNFCONV_PLAIN_SCAN defined, to try them.
#ifndef CNFCONV_PLAIN_SCAN
#ifdef __SSE2__
#define CNFCONV_SCAN_SSE2 1
#include <emmintrin.h>
#endif
#ifdef __GLIBC__
#define CNFCONV_SCAN_MEMCHR 1
#endif
#endif

namespace cnfconv::scan {
namespace {

constexpr std::uint8_t kSpace = 0x20;

#ifdef CNFCONV_SCAN_SSE2
using Vector = __m128i;

Vector load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const Vector*>(p)); }
Vector splat(std::uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
#endif

// Each class of bytes has its test of one byte; for SSE2 also `mark`, 0xFF
// in each byte of the class, and `any`, which marks some byte of four
// vectors exactly when `mark` marks one in any of them, at less cost.
struct TokenChars {
  static bool test(std::uint8_t b) { return b > kSpace; }
#ifdef CNFCONV_SCAN_SSE2
  static Vector mark(Vector v) { return _mm_cmpeq_epi8(_mm_max_epu8(v, splat(kSpace + 1)), v); }
  static Vector any(Vector a, Vector b, Vector c, Vector d) {
    return mark(_mm_max_epu8(_mm_max_epu8(a, b), _mm_max_epu8(c, d)));
  }
#endif
};

struct Blanks {
  static bool test(std::uint8_t b) { return b <= kSpace; }
#ifdef CNFCONV_SCAN_SSE2
  static Vector mark(Vector v) { return _mm_cmpeq_epi8(_mm_min_epu8(v, splat(kSpace)), v); }
  static Vector any(Vector a, Vector b, Vector c, Vector d) {
    return mark(_mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d)));
  }
#endif
};

struct LineEnds {
  static bool test(std::uint8_t b) { return b == kCr || b == kLf; }
#ifdef CNFCONV_SCAN_SSE2
  static Vector mark(Vector v) {
    return _mm_or_si128(_mm_cmpeq_epi8(v, splat(kCr)), _mm_cmpeq_epi8(v, splat(kLf)));
  }
  static Vector any(Vector a, Vector b, Vector c, Vector d) {
    return _mm_or_si128(_mm_or_si128(mark(a), mark(b)), _mm_or_si128(mark(c), mark(d)));
  }
#endif
};

#ifdef CNFCONV_SCAN_SSE2
// Where in its 16 bytes the first marked byte stands; 16 if none is.
std::size_t first_marked(Vector marks) {
  const auto bits = static_cast<unsigned>(_mm_movemask_epi8(marks));
  return bits == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(bits));
}
#endif

// The first byte of the class in [from, to), or `to`.  SSE2 takes the
// first 16 bytes on their own, since a number or a short line mostly ends
// there, then blocks of 64 bytes, then steps of 16 in the block that holds
// one; the last bytes, fewer than 16, go one at a time.
template <typename Class>
std::size_t find(const std::uint8_t* data, std::size_t from, std::size_t to) {
  std::size_t i = from;
#ifdef CNFCONV_SCAN_SSE2
  if (i + 16 <= to) {
    if (const std::size_t at = first_marked(Class::mark(load(data + i))); at < 16) {
      return i + at;
    }
    i += 16;
  }
  for (; i + 64 <= to; i += 64) {
    const Vector block =
        Class::any(load(data + i), load(data + i + 16), load(data + i + 32), load(data + i + 48));
    if (_mm_movemask_epi8(block) != 0) {
      break;
    }
  }
  for (; i + 16 <= to; i += 16) {
    if (const std::size_t at = first_marked(Class::mark(load(data + i))); at < 16) {
      return i + at;
    }
  }
#endif
  return static_cast<std::size_t>(std::find_if(data + i, data + to, Class::test) - data);
}

#ifdef CNFCONV_SCAN_MEMCHR
std::size_t find_byte(const std::uint8_t* data, std::size_t from, std::size_t to, std::uint8_t b) {
  const void* at = std::memchr(data + from, b, to - from);
  return at == nullptr ? to : static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - data);
}

// One memchr for CR and one for LF, in windows that double: in a file with
// line ends of one kind only, the search for the other kind then runs past
// the line end by no more than 4 KiB or about the length of the line,
// rather than to the end of the buffer on every line.
std::size_t find_cr_or_lf(const std::uint8_t* data, std::size_t from, std::size_t to) {
  for (std::size_t window = 4096; from < to; window *= 2) {
    const std::size_t end = from + std::min(window, to - from);
    const std::size_t first = find_byte(data, from, find_byte(data, from, end, kCr), kLf);
    if (first < end) {
      return first;
    }
    from = end;
  }
  return to;
}
#endif

}  // namespace

std::size_t find_token_char(const std::uint8_t* data, std::size_t from, std::size_t to) {
  return find<TokenChars>(data, from, to);
}

std::size_t find_blank(const std::uint8_t* data, std::size_t from, std::size_t to) {
  return find<Blanks>(data, from, to);
}

std::size_t find_line_end(const std::uint8_t* data, std::size_t from, std::size_t to) {
#ifdef CNFCONV_SCAN_MEMCHR
  // Most lines are short, and a call of memchr costs more than the few
  // bytes to their end.
  const std::size_t near = from + std::min<std::size_t>(to - from, 64);
  const std::size_t first = find<LineEnds>(data, from, near);
  return first < near ? first : find_cr_or_lf(data, near, to);
#else
  return find<LineEnds>(data, from, to);
#endif
}

}  // namespace cnfconv::scan
