#pragma once

// The account of a conversion: what the new record is made of, range by
// range, and what of the old record reaches it nowhere.  An administrator
// reads it before an upgrade, or after one to tell what a site lost.  It is
// found from the same rows and ranges the mapping steps write by
// (conversion_choice.h, records.h), in the order the run calls the steps.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "conversion/conversion_choice.h"
#include "conversion/records.h"

namespace cnfconv {

// Old bytes that the carry-over span copies to the same offsets.
struct CarriedOver {
  ByteRange old_range;
  ByteRange new_range;
};

// Old bytes that reach the new record nowhere.
struct Dropped {
  ByteRange old_range;
  std::size_t not_zero = 0;  // how many of them are not 0x00
};

// New bytes the conversion sets itself, whatever the old record holds.
struct SetByConversion {
  enum class Value : std::uint8_t {
    kZero,      // the zero fill, where no later step writes
    kSpaces,    // the space fill
    kIdentity,  // the output translate table: entry i is i
  };
  ByteRange new_range;
  Value value = Value::kZero;
  // For the spaces: how many of these offsets the old record has, and how
  // many of its bytes there are not a space.
  std::size_t old_bytes = 0;
  std::size_t old_differ = 0;
};

// The input translate table of the new record: carried over with the old
// record (`carried`), or read from the translation table file.
struct InputTable {
  ByteRange new_range;
  bool carried = false;
  std::size_t entries = 0;       // read from the file: 256
  std::size_t not_identity = 0;  // read from the file: entries i that are not i
};

// The version text, from the old record's last 5 bytes to the new one's.
struct VersionCarried {
  ByteRange old_range;
  ByteRange new_range;
  std::uint8_t old_length = 0;  // the old length byte, as stored
  std::uint8_t new_length = 0;  // the new one, cut to 4 at most
  std::string old_text;         // the characters the old length byte counts, as bytes
  std::string new_text;         // the characters the new record holds
  // The old character bytes behind the text, which are not copied, and
  // how many of them are not 0x00.
  std::size_t behind = 0;
  std::size_t behind_not_zero = 0;
  [[nodiscard]] bool cut() const { return new_length < old_length; }
};

using RecordChange =
    std::variant<CarriedOver, Dropped, SetByConversion, InputTable, VersionCarried>;

// The account of the new record that the conversion of `choice` makes of
// the old record (the first choice.record_size bytes of `old`, which holds
// at least that many) and, for a choice that reads the translation table
// file, of the 256 entries it gave, as stored; else `table` is not looked
// at.  The ranges of the new record come first, in their order, each byte
// in one of them; then the dropped ranges of the old record, in theirs.
std::vector<RecordChange> record_changes(std::span<const std::uint8_t> old,
                                         const ConversionChoice& choice,
                                         std::span<const std::uint8_t, kTranslateTableSize> table);

}  // namespace cnfconv
