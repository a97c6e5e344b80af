// Prints the program's rows of the menu's releases, one a line, their
// fields parted by tabs, as tools/release_rows.py prints what it reads of
// them: the generated sections of the documentation are checked to come
// from the rows the program holds.

#include <iostream>

#include "conversion/conversion_choice.h"

int main() {
  for (const cnfconv::ConversionChoice& row : cnfconv::kConversionChoices) {
    std::cout << row.key << '\t' << row.first << '\t' << row.last << '\t' << row.short_name << '\t'
              << row.menu_line << '\t' << row.record_size << '\t' << row.carry_over.first << '-'
              << row.carry_over.last << '\t' << (row.reads_table ? "table" : "no table") << '\n';
  }
  return 0;
}
