#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "conversion/failure_code.h"

namespace cnfconv::fuzz {

// The bytes a translation table source gives: `text` up to `limit`, then
// the physical end, or a failing read with code `failure` when it is set.
struct TableSourceView {
  std::span<const std::uint8_t> text;
  std::size_t limit = 0;
  FailureCode failure = code::kNone;
};

struct ReferenceTable {
  // Entries the reading stored; `unset` where it stopped before them.
  std::array<std::uint8_t, 256> entries{};
  FailureCode failure = code::kNone;
  // The furthest offset the reading had to look at: a byte, the physical
  // end or the failing read.
  std::size_t last_examined = 0;
};

// Reads the table one byte at a time by the file's rules, as a yardstick
// for the buffered reader.  A line ends in CR, CR with one LF behind it,
// or a lone LF.
ReferenceTable reference_table(const TableSourceView& view, std::uint8_t unset);

}  // namespace cnfconv::fuzz
