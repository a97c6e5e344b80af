/*
 * Builds the contents of the generated tables and gives each shape its printable name. The bytes
 * start as spaces, and each case overwrites what it needs. Cases that break out of the switch
 * share the last step, which puts the one number at the front; cases that return have placed their
 * numbers themselves.
 */
#include "table_shapes.h"

#include <algorithm>
#include <string>

namespace cnfconv::bench {
namespace {

// Fills t from `from` to its end with `pattern` repeated.
void repeat(std::vector<std::uint8_t>& t, std::size_t from, std::string_view pattern) {
  for (std::size_t i = from; i < t.size(); ++i) {
    t[i] = static_cast<std::uint8_t>(pattern[(i - from) % pattern.size()]);
  }
}

}  // namespace

std::string_view shape_name(Shape shape) {
  switch (shape) {
    case Shape::kSpaces:
      return "spaces";
    case Shape::kSpacesTabs:
      return "spaces_tabs";
    case Shape::kTabs:
      return "tabs";
    case Shape::kNuls:
      return "nuls";
    case Shape::kControls:
      return "controls";
    case Shape::kComment:
      return "comment";
    case Shape::kLongToken:
      return "long_token";
    case Shape::kCrLfLines:
      return "crlf_lines";
    case Shape::kPaddedLines:
      return "padded_lines";
    case Shape::kLfLines:
      return "lf_lines";
  }
  return "?";
}

std::vector<std::uint8_t> make_table(Shape shape, std::size_t size) {
  using namespace std::string_view_literals;
  std::vector<std::uint8_t> t(size, ' ');
  switch (shape) {
    case Shape::kSpaces:
      break;
    case Shape::kSpacesTabs:
      repeat(t, 1, " \t");
      break;
    case Shape::kTabs:
      repeat(t, 1, "\t");
      break;
    case Shape::kNuls:
      // The sv literal keeps its length of 1. As a plain string the pattern would be empty, and
      // repeat() would take a remainder by 0.
      repeat(t, 1, "\0"sv);
      break;
    case Shape::kControls:
      repeat(t, 1, "\x01\x02\x03\x04\x05\x06\x07\x08");
      break;
    case Shape::kComment:
      repeat(t, 2, "the first entries of the table, as the keyboard sends them; ");
      break;
    case Shape::kLongToken:
      // Zeros all the way: the first 32 characters make a valid 0.
      std::fill(t.begin(), t.end(), '0');
      return t;
    case Shape::kCrLfLines:
      repeat(t, 0, "\r\n");
      if (!t.empty()) {
        // The number takes the place of the last byte: a size of 4 gives CR LF CR 7.
        t.back() = '7';
      }
      return t;
    case Shape::kPaddedLines:
    case Shape::kLfLines: {
      const std::size_t line = size / 256;
      for (std::size_t k = 0; k < 256; ++k) {
        // Three digits with CR LF need 5 bytes. At 1 KiB a line has 4, so the numbers keep to two
        // digits and 255 is written as 55.
        const std::string number = std::to_string(line >= 5 ? k : k % 100);
        const std::size_t at = k * line;
        std::copy(number.begin(), number.end(), t.begin() + static_cast<std::ptrdiff_t>(at));
        if (shape == Shape::kPaddedLines) {
          t[at + line - 2] = '\r';
        }
        t[at + line - 1] = '\n';
      }
      return t;
    }
  }
  if (!t.empty()) {
    t[0] = '7';
  }
  return t;
}

}  // namespace cnfconv::bench
