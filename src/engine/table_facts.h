#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/failure_code.h"
#include "conversion/folder.h"
#include "conversion/translation_table.h"

namespace cnfconv::check {

// What the translation table reader makes of the file.
struct TableFacts {
  bool read = false;                       // whether the file was read here
  FailureCode open_failure = code::kNone;  // what cnfconv's open of it gives
  std::size_t entries = 0;                 // the entries taken from the text, 0 to 256
  std::optional<TextPlace> first_entry;
  std::optional<TextPlace> last_entry;
  std::optional<TextPlace> invalid;  // the token that is not a number
  std::string invalid_token;         // its first 32 characters, as bytes
  FailureCode read_failure = code::kNone;
  // The end-of-file mark that ended the text before entry 255, and how
  // many bytes stand behind it.
  std::optional<TextPlace> mark;
  std::uint64_t behind_mark = 0;
  // The first line holding text that is never read, behind the line of
  // entry 255.
  std::optional<std::uint64_t> unread_from_line;
  // The input translate table as the run's reader fills it from the file.
  std::array<std::uint8_t, kTranslateTableSize> values{};
};

// Reads the file through the run's own reader and tells where its entries
// and its first failure stand.  Nothing is read from a file that is not
// a regular one.
TableFacts table_facts(Folder& folder, std::string_view name);

}  // namespace cnfconv::check
