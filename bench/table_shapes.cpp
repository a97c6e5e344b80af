#include "table_shapes.h"

#include <algorithm>
#include <string>

namespace cnfconv::bench {

std::string_view shape_name(Shape shape) {
  switch (shape) {
    case Shape::kPaddedLines:
      return "padded_lines";
    case Shape::kNumberBlanks:
      return "number_then_blanks";
    case Shape::kBlanksNumber:
      return "blanks_then_number";
    case Shape::kLongToken:
      return "long_token";
  }
  return "?";
}

std::vector<std::uint8_t> make_table(Shape shape, std::size_t size) {
  std::vector<std::uint8_t> t(size, ' ');
  switch (shape) {
    case Shape::kPaddedLines: {
      const std::size_t line = size / 256;
      for (std::size_t k = 0; k < 256; ++k) {
        const std::string number = std::to_string(line >= 5 ? k : k % 100);
        const std::size_t at = k * line;
        std::copy(number.begin(), number.end(), t.begin() + static_cast<std::ptrdiff_t>(at));
        t[at + line - 2] = '\r';
        t[at + line - 1] = '\n';
      }
      break;
    }
    case Shape::kNumberBlanks:
      t[0] = '7';
      break;
    case Shape::kBlanksNumber:
      // Runs of spaces, each closed by an empty line, then the number.
      for (std::size_t i = 64; i + 4 <= size; i += 64) {
        t[i - 2] = '\r';
        t[i - 1] = '\n';
      }
      t[size - 1] = '7';
      break;
    case Shape::kLongToken:
      // Zeros all the way: the first 32 characters make a valid 0.
      std::fill(t.begin(), t.end(), '0');
      break;
  }
  return t;
}

}  // namespace cnfconv::bench
