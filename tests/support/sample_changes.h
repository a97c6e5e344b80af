#pragma once

// What the conversion of each bundled sample makes of its old record,
// range by range, as the record layouts of the three releases and the
// mapping lay it down: the account's lines, written out here and taken
// from nothing of the program's.  cnfcheck prints them behind the folder
// and the key, cnfupgrade under the folder's line.

#include <string>
#include <vector>

namespace cnfconv::testing {

// samples/2.3, key 1.  Its table folds the 26 lower-case letters onto
// upper case, and its old record holds 0xEE behind its three-character
// version text.
inline const std::vector<std::string> kSample23Changes = {
    "carried over: old bytes 0-1059 to new bytes 0-1059 (1060 bytes)",
    "set: new bytes 1060-1460 (401 bytes) to zero",
    "set: new bytes 1461-1470 (10 bytes) to spaces; the old record has no bytes there",
    "set: new bytes 1471-1472 (2 bytes) to zero",
    std::string("input table: from BRAXEL.XLT to new bytes 1473-1728 (256 entries, ") +
        "26 differ from the identity)",
    "set: new bytes 1729-1804 (76 bytes) to zero",
    "set: new bytes 1805-2060 (256 bytes) to the output table, the identity",
    "set: new bytes 2061-3066 (1006 bytes) to zero",
    std::string("version: old bytes 1363-1367 \"2.3\" (length 3) to new bytes 3067-3071 ") +
        "\"2.3\" (length 3); 1 byte behind the text not carried (1 not zero)",
    "dropped: old bytes 1060-1362 (303 bytes, 302 not zero)",
};

// samples/3.1, key 2, with 0xEE behind its version text too.
inline const std::vector<std::string> kSample31Changes = {
    "carried over: old bytes 0-1472 to new bytes 0-1472 (1473 bytes)",
    "input table: carried over, old bytes 1473-1728 to new bytes 1473-1728 (256 bytes)",
    "set: new bytes 1729-1804 (76 bytes) to zero",
    "set: new bytes 1805-2060 (256 bytes) to the output table, the identity",
    "set: new bytes 2061-3066 (1006 bytes) to zero",
    std::string("version: old bytes 2043-2047 \"3.1\" (length 3) to new bytes 3067-3071 ") +
        "\"3.1\" (length 3); 1 byte behind the text not carried (1 not zero)",
    "dropped: old bytes 1729-2042 (314 bytes, 313 not zero)",
};

}  // namespace cnfconv::testing
