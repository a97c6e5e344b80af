// Writes a generated translation table file: make_table SHAPE BYTES FILE,
// SHAPE one of the names in table_shapes.cpp; make_table --list prints
// the names, one a line.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "table_shapes.h"

int main(int argc, char** argv) {
  using namespace cnfconv::bench;
  if (argc == 2 && std::string_view(argv[1]) == "--list") {
    for (const Shape shape : kShapes) {
      std::printf("%.*s\n", static_cast<int>(shape_name(shape).size()), shape_name(shape).data());
    }
    return 0;
  }
  if (argc != 4) {
    (void)std::fputs("usage: make_table SHAPE BYTES FILE | make_table --list\n", stderr);
    return 2;
  }
  for (const Shape shape : kShapes) {
    if (shape_name(shape) == std::string_view(argv[1])) {
      const auto table = make_table(shape, std::strtoull(argv[2], nullptr, 10));
      std::ofstream out(argv[3], std::ios::binary);
      out.write(reinterpret_cast<const char*>(table.data()),
                static_cast<std::streamsize>(table.size()));
      return out.good() ? 0 : 1;
    }
  }
  (void)std::fprintf(stderr, "no shape %s\n", argv[1]);
  return 2;
}
