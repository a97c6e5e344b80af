#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace cnfconv::bench {

// Translation table files of a given size in the shapes that stress the
// reader in different ways.  Most are one number and then, with no line
// end, a filler to the end of the file: the skip of the rest of the line
// reads it all, looking for a line end among each kind of blank.
enum class Shape {
  kSpaces,       // one number, then spaces
  kSpacesTabs,   // one number, then space and tab alternating
  kTabs,         // one number, then tabs
  kNuls,         // one number, then NUL bytes
  kControls,     // one number, then the control bytes 0x01 to 0x08, repeated
  kComment,      // one number, a space, then words of ordinary text
  kLongToken,    // one token of zeros as long as the file
  kCrLfLines,    // empty CR LF lines, then one number: the skip of blanks reads it all
  kPaddedLines,  // 256 lines, each a number padded with spaces to fill the size, CR LF
  kLfLines,      // the same, each line ending in LF alone, which the reader takes as a line end
};

inline constexpr Shape kShapes[] = {
    Shape::kSpaces,  Shape::kSpacesTabs, Shape::kTabs,      Shape::kNuls,        Shape::kControls,
    Shape::kComment, Shape::kLongToken,  Shape::kCrLfLines, Shape::kPaddedLines, Shape::kLfLines};

std::string_view shape_name(Shape shape);
std::vector<std::uint8_t> make_table(Shape shape, std::size_t size);

}  // namespace cnfconv::bench
