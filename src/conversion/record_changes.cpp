#include "conversion/record_changes.h"

#include <algorithm>
#include <array>

namespace cnfconv {
namespace {

// Every carry-over span lies in its old record, before the version text.
static_assert(std::all_of(kConversionChoices.begin(), kConversionChoices.end(),
                          [](const ConversionChoice& c) {
                            return c.carry_over.last < version_text_of(c.record_size).first &&
                                   c.carry_over.last < kVersion31a.first;
                          }));

// Where a byte of the new record comes from, as the mapping steps leave it.
enum class Source : std::uint8_t { kZero, kOld, kVersion, kSpaces, kTableFile, kIdentity };

using Sources = std::array<Source, kNewRecordSize>;

void paint(Sources& sources, ByteRange range, Source source) {
  std::fill(sources.begin() + static_cast<std::ptrdiff_t>(range.first),
            sources.begin() + static_cast<std::ptrdiff_t>(range.last + 1), source);
}

// The mapping steps in the order the run calls them, each over the range
// it writes: a later step's bytes are what the new record holds.
Sources sources_of(const ConversionChoice& choice) {
  Sources sources{};
  sources.fill(Source::kZero);
  paint(sources, choice.carry_over, Source::kOld);
  paint(sources, kVersion31a, Source::kVersion);
  if (choice.reads_table) {
    paint(sources, kSpaceFill, Source::kSpaces);
    paint(sources, kInputTranslateTable, Source::kTableFile);
  }
  paint(sources, kOutputTranslateTable, Source::kIdentity);
  return sources;
}

bool in_table(std::size_t offset) {
  return offset >= kInputTranslateTable.first && offset <= kInputTranslateTable.last;
}

std::size_t count_not_zero(std::span<const std::uint8_t> bytes) {
  return static_cast<std::size_t>(
      std::count_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }));
}

std::span<const std::uint8_t> bytes_of(std::span<const std::uint8_t> record, ByteRange range) {
  return record.subspan(range.first, range.size());
}

VersionCarried version_of(std::span<const std::uint8_t> old) {
  VersionCarried version;
  version.old_range = version_text_of(old.size());
  version.new_range = kVersion31a;
  const auto field = bytes_of(old, version.old_range);
  version.old_length = field[0];
  const std::size_t counted = std::min<std::size_t>(field[0], kVersionMaxChars);
  version.old_text.assign(field.begin() + 1,
                          field.begin() + 1 + static_cast<std::ptrdiff_t>(counted));
  // The new text as the step itself stores it.
  CnfRecord31a target{};
  const std::span<const std::uint8_t> stored = version_carry_over(old, target);
  version.new_length = target[kVersion31a.first];
  version.new_text.assign(stored.begin(), stored.end());
  const auto behind = field.subspan(1 + counted);
  version.behind = behind.size();
  version.behind_not_zero = count_not_zero(behind);
  return version;
}

RecordChange change_of(Source source, ByteRange range, std::span<const std::uint8_t> old,
                       std::span<const std::uint8_t, kTranslateTableSize> table) {
  switch (source) {
    case Source::kOld:
      if (in_table(range.first)) {
        return InputTable{range, true, 0, 0};
      }
      return CarriedOver{range, range};
    case Source::kTableFile: {
      InputTable input{range, false, range.size(), 0};
      for (std::size_t offset = range.first; offset <= range.last; ++offset) {
        const std::size_t entry = offset - kInputTranslateTable.first;
        input.not_identity += table[entry] != static_cast<std::uint8_t>(entry) ? 1 : 0;
      }
      return input;
    }
    case Source::kSpaces: {
      SetByConversion spaces{range, SetByConversion::Value::kSpaces, 0, 0};
      for (std::size_t offset = range.first; offset <= range.last && offset < old.size();
           ++offset) {
        ++spaces.old_bytes;
        spaces.old_differ += old[offset] != kSpace ? 1 : 0;
      }
      return spaces;
    }
    case Source::kIdentity:
      return SetByConversion{range, SetByConversion::Value::kIdentity, 0, 0};
    case Source::kVersion:
      return version_of(old);
    case Source::kZero:
      break;
  }
  return SetByConversion{range, SetByConversion::Value::kZero, 0, 0};
}

}  // namespace

std::vector<RecordChange> record_changes(std::span<const std::uint8_t> old,
                                         const ConversionChoice& choice,
                                         std::span<const std::uint8_t, kTranslateTableSize> table) {
  const std::span<const std::uint8_t> record = old.first(choice.record_size);
  const Sources sources = sources_of(choice);
  std::vector<RecordChange> changes;
  // The new record, in runs of bytes of one source; the input table is a
  // range of its own whatever it comes from.
  for (std::size_t first = 0; first < sources.size();) {
    std::size_t last = first;
    while (last + 1 < sources.size() && sources[last + 1] == sources[first] &&
           in_table(last + 1) == in_table(first)) {
      ++last;
    }
    changes.push_back(change_of(sources[first], {first, last}, record, table));
    first = last + 1;
  }
  // The old bytes that neither go to their own offsets nor belong to the
  // version text.
  const ByteRange version = version_text_of(record.size());
  const auto used = [&](std::size_t offset) {
    return offset >= version.first || (offset < sources.size() && sources[offset] == Source::kOld);
  };
  for (std::size_t first = 0; first < record.size();) {
    if (used(first)) {
      ++first;
      continue;
    }
    std::size_t last = first;
    while (last + 1 < record.size() && !used(last + 1)) {
      ++last;
    }
    const ByteRange range{first, last};
    changes.emplace_back(Dropped{range, count_not_zero(bytes_of(record, range))});
    first = last + 1;
  }
  return changes;
}

}  // namespace cnfconv
