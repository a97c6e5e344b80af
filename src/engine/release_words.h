#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion_choice.h"

// The words of the texts that name every release of the menu, made from the
// rows, so that each reads right for as many rows as there are: for two,
// "neither release 2.x (1368) nor 3.x (2048)"; for three, "none of release
// 2.x (1368), 3.x (2048) or 3.5 (1536)".  Each takes the rows, the
// menu's own by default.
namespace cnfconv::check {

using Rows = std::span<const ConversionChoice>;

// "A and B", "A, B and C", "A".
std::string listed(const std::vector<std::string>& items, std::string_view last_joint = " and ");
// "neither A nor B", "none of A, B or C", "not A".
std::string neither(const std::vector<std::string>& items);

// "key 1", "keys 1 and 2", "keys 1, 2 and 3".
std::string keys_text(std::string_view keys);

// The keys of the rows that read BRAXEL.XLT: "1".
std::string table_keys(Rows rows = kConversionChoices);
// Who reads BRAXEL.XLT: "only key 1 reads it", "only keys 1 and 3 read it".
std::string only_table_keys_read_it(Rows rows = kConversionChoices);
// What a record that matches no row matches: "neither release", "none of
// the releases".
std::string no_release(Rows rows = kConversionChoices);
// "neither release 2.x (1368) nor 3.x (2048)".
std::string no_release_size(Rows rows = kConversionChoices);
// "neither a release 2.x record (1368 bytes) nor a 3.x one (2048 bytes)".
std::string no_release_record(Rows rows = kConversionChoices);
// "1368 bytes for key 1, 2048 bytes for key 2".
std::string size_for_each_key(Rows rows = kConversionChoices);
// The releases whose installation has a translation table: "2.x".
std::string table_releases(Rows rows = kConversionChoices);
// "with key 1 and with key 2".
std::string with_each_key(Rows rows = kConversionChoices);

}  // namespace cnfconv::check
