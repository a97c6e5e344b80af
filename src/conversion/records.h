#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace cnfconv {

// An inclusive byte range of a record: offsets of its first and last byte.
struct ByteRange {
  std::size_t first;
  std::size_t last;
  [[nodiscard]] constexpr std::size_t size() const { return last - first + 1; }
};

using CnfRecord20 = std::array<std::uint8_t, 1368>;   // releases 2.0 to 2.3
using CnfRecord30 = std::array<std::uint8_t, 2048>;   // releases 3.0 to 3.1
using CnfRecord31a = std::array<std::uint8_t, 3072>;  // release 3.1a

// The version text: a length byte, then up to 4 characters.  It is the
// last 5 bytes of every record.
inline constexpr std::size_t kVersionTextSize = 5;
inline constexpr std::size_t kVersionMaxChars = 4;

constexpr ByteRange version_text_of(std::size_t record_size) {
  return {record_size - kVersionTextSize, record_size - 1};
}

// CnfRecord31a (0xC00 bytes).
inline constexpr ByteRange kSpaceFill{1461, 1470};             // 0x5B5-0x5BE
inline constexpr std::uint8_t kSpace = 0x20;                   // what the space fill sets
inline constexpr ByteRange kInputTranslateTable{1473, 1728};   // 0x5C1-0x6C0
inline constexpr ByteRange kOutputTranslateTable{1805, 2060};  // 0x70D-0x80C
inline constexpr ByteRange kVersion31a =
    version_text_of(std::tuple_size_v<CnfRecord31a>);  // 0xBFB-0xBFF

inline constexpr std::size_t kTranslateTableSize = 256;
static_assert(kInputTranslateTable.size() == kTranslateTableSize);
static_assert(kOutputTranslateTable.size() == kTranslateTableSize);

// The mapping steps, each over the in-memory records.  An old record is
// the bytes of whichever release the menu chose.
void zero_fill(CnfRecord31a& target);
// Copies the range of the old record to the same offsets of the target.
void carry_over_span(std::span<const std::uint8_t> old, ByteRange range, CnfRecord31a& target);
// Stores the old record's version text (its last 5 bytes), cut to 4
// characters, and gives the characters now stored in the target.
std::span<const std::uint8_t> version_carry_over(std::span<const std::uint8_t> old,
                                                 CnfRecord31a& target);
void space_fill(CnfRecord31a& target);
void output_translate_table(CnfRecord31a& target);

// The input translate table of the new record, for the reader of the
// translation table file to fill.
std::span<std::uint8_t, kTranslateTableSize> input_translate_table(CnfRecord31a& target);

}  // namespace cnfconv
