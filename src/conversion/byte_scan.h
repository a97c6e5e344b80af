#pragma once

// Scanning a buffer of the translation table text for the next byte of a
// class.  A large file is mostly blanks or one long line, and these scans
// are where the reader spends its time.  Each gives the offset of the
// first such byte in [from, to), or `to` if there is none.

#include <cstddef>
#include <cstdint>

namespace cnfconv {

// The bytes of the table text that end its content and its lines.
inline constexpr std::uint8_t kEndOfFileMark = 0x1A;
inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kLf = 0x0A;

}  // namespace cnfconv

namespace cnfconv::scan {

// The first token character (above 0x20).
std::size_t find_token_char(const std::uint8_t* data, std::size_t from, std::size_t to);

// The first blank (0x20 or below).
std::size_t find_blank(const std::uint8_t* data, std::size_t from, std::size_t to);

// The first CR or LF.
std::size_t find_line_end(const std::uint8_t* data, std::size_t from, std::size_t to);

}  // namespace cnfconv::scan
