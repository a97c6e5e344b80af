#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace cnfconv::fuzz {

// Reads the translation table that a fuzz input describes through the
// buffered reader at several buffer sizes and gives "" when everything
// holds, else what broke.
//
// The input: a byte for the largest count a read of the source hands out
// (0: any), a byte for the failure mode (0 none, 1 a failing read of its
// own, 2 the failure reported with the last bytes), a 16-bit offset where
// the failure stands, a byte choosing its code; the rest is the file.
//
// What must hold: the entries and the failure code are the same whatever
// the buffer size and the same as reading one byte at a time by the rules
// gives; no read starts beyond the last byte the reading had to look at,
// and none follows the end or a failure.
std::string check_table_reader(std::span<const std::uint8_t> input);

}  // namespace cnfconv::fuzz
