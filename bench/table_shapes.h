#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace cnfconv::bench {

// Translation table files of a given size in the shapes that stress the
// reader in different ways.
enum class Shape {
  kPaddedLines,   // 256 lines, each a number padded with blanks to fill the size, CR LF
  kNumberBlanks,  // one number, no line end, blanks to the end: the line skip scans it all
  kBlanksNumber,  // blanks and empty lines for the whole size, then one number
  kLongToken,     // one token as long as the file
};

inline constexpr Shape kShapes[] = {Shape::kPaddedLines, Shape::kNumberBlanks, Shape::kBlanksNumber,
                                    Shape::kLongToken};

std::string_view shape_name(Shape shape);
std::vector<std::uint8_t> make_table(Shape shape, std::size_t size);

}  // namespace cnfconv::bench
