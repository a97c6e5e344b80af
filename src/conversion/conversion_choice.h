#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "conversion/dialogue.h"
#include "conversion/failure_code.h"
#include "conversion/records.h"

namespace cnfconv {

// What one menu answer converts: a source release, one row each.  Everything
// the run, the menu, the mapping and the programs' texts do differently for
// a release comes from here: a further release is one more row.  The rows
// name their fields, as tools/gen-docs.py reads them for the documentation.
struct ConversionChoice {
  char key;                // the menu answer
  std::string_view first;  // the first and the last release it converts from
  std::string_view last;
  std::string_view short_name;  // its name where a text names every row's: "2.x"
  std::string_view menu_line;   // its line of the menu
  std::size_t record_size;      // the old record, read in one piece from BRAXEL.CNF
  ByteRange carry_over;         // old bytes copied to the same offsets of the new record
  // The translation table file gives the input translate table, and bytes
  // 1461-1470 become spaces; else the old record's table comes with the
  // carry-over.
  bool reads_table;
};

inline constexpr std::array kConversionChoices = {
    ConversionChoice{.key = '1',
                     .first = "2.0",
                     .last = "2.3",
                     .short_name = "2.x",
                     .menu_line = "  Conversions avaliable :   [1]   Version 2.0 - 2.3  to  3.1a",
                     .record_size = std::tuple_size_v<CnfRecord20>,
                     .carry_over = {0, 1059},  // 0x000-0x423
                     .reads_table = true},
    ConversionChoice{.key = '2',
                     .first = "3.0",
                     .last = "3.1",
                     .short_name = "3.x",
                     .menu_line = "                            [2]   Version 3.0 - 3.1  to  3.1a",
                     .record_size = std::tuple_size_v<CnfRecord30>,
                     .carry_over = {0, 1728},  // 0x000-0x6C0
                     .reads_table = false},
};

// The release every choice converts to, and the size of its record.
inline constexpr std::string_view kNewRelease = "3.1a";
inline constexpr std::size_t kNewRecordSize = std::tuple_size_v<CnfRecord31a>;

// Every menu line of a choice is as wide as the others, and names the
// releases and the key of its row, a key the menu can take for no other
// answer; an old record holds at least its version text and is no new
// record.
static_assert(std::all_of(kConversionChoices.begin(), kConversionChoices.end(),
                          [](const ConversionChoice& c) {
                            return c.menu_line.size() == 61 &&
                                   c.menu_line.find(c.first) != std::string_view::npos &&
                                   c.menu_line.find(c.last) != std::string_view::npos &&
                                   c.menu_line.find(std::array{'[', c.key, ']'}.data(), 0, 3) !=
                                       std::string_view::npos &&
                                   c.menu_line.ends_with(kNewRelease) && !c.short_name.empty() &&
                                   c.key != text::kQuitKey && (c.key < 'a' || c.key > 'z') &&
                                   c.record_size >= kVersionTextSize &&
                                   c.record_size != kNewRecordSize;
                          }));
static_assert(std::all_of(kConversionChoices.begin(), kConversionChoices.end(),
                          [](const ConversionChoice& c) {
                            return std::count_if(kConversionChoices.begin(),
                                                 kConversionChoices.end(),
                                                 [&c](const ConversionChoice& other) {
                                                   return other.key == c.key ||
                                                          other.record_size == c.record_size;
                                                 }) == 1;
                          }),
              "each row needs a key and a record size of its own: cnfupgrade and cnfcheck "
              "take the key from the size");

// The failure check behind the menu line of the row at `index`: one a row,
// in the menu's order.
constexpr CheckSite menu_line_site(std::size_t index) {
  return static_cast<CheckSite>(static_cast<std::uint32_t>(CheckSite::kMenuChoiceLines) + index);
}

// The largest old record of any release: the size of the one buffer that
// holds the old record.
inline constexpr std::size_t kMaxOldRecordSize =
    std::max_element(kConversionChoices.begin(), kConversionChoices.end(),
                     [](const ConversionChoice& a, const ConversionChoice& b) {
                       return a.record_size < b.record_size;
                     })
        ->record_size;

// The row of a menu answer (upper-cased), or nullptr for none.
constexpr const ConversionChoice* choice_for(char key) {
  const auto* row = std::find_if(kConversionChoices.begin(), kConversionChoices.end(),
                                 [key](const ConversionChoice& c) { return c.key == key; });
  return row == kConversionChoices.end() ? nullptr : row;
}

}  // namespace cnfconv
