#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "conversion/failure_code.h"
#include "conversion/records.h"

namespace cnfconv {

// What one menu answer converts: a source release, one row each.  Everything
// the run, the menu and the mapping do differently for a release is here;
// a further release is one more row.
struct ConversionChoice {
  char key;                // the menu answer
  std::string_view first;  // the first and the last release it converts from
  std::string_view last;
  std::string_view menu_line;  // its line of the menu
  CheckSite menu_site;         // the failure check behind that line
  std::size_t record_size;     // the old record, read in one piece from BRAXEL.CNF
  ByteRange carry_over;        // old bytes copied to the same offsets of the new record
  // The translation table file gives the input translate table, and bytes
  // 1461-1470 become spaces; else the old record's table comes with the
  // carry-over.
  bool reads_table;
};

inline constexpr std::array kConversionChoices = {
    // CnfRecord20, releases 2.0 to 2.3.
    ConversionChoice{
        '1', "2.0", "2.3", "  Conversions avaliable :   [1]   Version 2.0 - 2.3  to  3.1a",
        CheckSite::kMenuLine1, std::tuple_size_v<CnfRecord20>, ByteRange{0, 1059},  // 0x000-0x423
        true},
    // CnfRecord30, releases 3.0 to 3.1.
    ConversionChoice{
        '2', "3.0", "3.1", "                            [2]   Version 3.0 - 3.1  to  3.1a",
        CheckSite::kMenuLine2, std::tuple_size_v<CnfRecord30>, ByteRange{0, 1728},  // 0x000-0x6C0
        false},
};

// The release every choice converts to, and the size of its record.
inline constexpr std::string_view kNewRelease = "3.1a";
inline constexpr std::size_t kNewRecordSize = std::tuple_size_v<CnfRecord31a>;

// Every menu line of a choice is as wide as the others, and names the
// releases of its row.
static_assert(std::all_of(kConversionChoices.begin(), kConversionChoices.end(),
                          [](const ConversionChoice& c) {
                            return c.menu_line.size() == 61 &&
                                   c.menu_line.find(c.first) != std::string_view::npos &&
                                   c.menu_line.find(c.last) != std::string_view::npos &&
                                   c.menu_line.ends_with(kNewRelease);
                          }));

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
