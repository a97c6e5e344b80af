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

struct Step {
  ByteRange range;
  Source source;
};

// The mapping steps in the order the run calls them, each over the range
// it writes: a later step's bytes are what the new record holds.
struct Steps {
  std::array<Step, 6> steps{};
  std::size_t count = 0;
  void add(ByteRange range, Source source) { steps.at(count++) = {range, source}; }
};

Steps steps_of(const ConversionChoice& choice) {
  Steps steps;
  steps.add({0, kNewRecordSize - 1}, Source::kZero);
  steps.add(choice.carry_over, Source::kOld);
  steps.add(kVersion31a, Source::kVersion);
  if (choice.reads_table) {
    steps.add(kSpaceFill, Source::kSpaces);
    steps.add(kInputTranslateTable, Source::kTableFile);
  }
  steps.add(kOutputTranslateTable, Source::kIdentity);
  return steps;
}

// What the last step that writes the byte at `offset` puts there.
Source source_at(const Steps& steps, std::size_t offset) {
  Source source = Source::kZero;
  for (std::size_t i = 0; i < steps.count; ++i) {
    const ByteRange r = steps.steps.at(i).range;
    if (offset >= r.first && offset <= r.last) {
      source = steps.steps.at(i).source;
    }
  }
  return source;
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
  const Steps steps = steps_of(choice);
  // The offsets where a range of the new record may begin: where a step's
  // range begins or ends, and the input table's, a range of its own
  // whatever it comes from.
  std::array<std::size_t, 2 * 6 + 2> starts{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < steps.count; ++i) {
    starts.at(count++) = steps.steps.at(i).range.first;
    starts.at(count++) = steps.steps.at(i).range.last + 1;
  }
  starts.at(count++) = kInputTranslateTable.first;
  starts.at(count++) = kInputTranslateTable.last + 1;
  std::sort(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(count));
  const auto* const ends =
      std::unique(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(count));

  std::vector<RecordChange> changes;
  changes.reserve(12);
  // The ranges of the old record that reach the new one at their offsets.
  std::vector<ByteRange> carried;
  for (const auto* at = starts.begin(); at != ends && *at < kNewRecordSize;) {
    const Source source = source_at(steps, *at);
    const auto* next = at + 1;
    // Pieces of one source join, but not across the input table's edges.
    while (next != ends && *next < kNewRecordSize && source_at(steps, *next) == source &&
           in_table(*next) == in_table(*at)) {
      ++next;
    }
    const ByteRange range{*at, (next == ends ? kNewRecordSize : *next) - 1};
    if (source == Source::kOld) {
      carried.push_back(range);
    }
    changes.push_back(change_of(source, range, record, table));
    at = next;
  }
  // The old bytes that neither go to their own offsets nor belong to the
  // version text, in the gaps between those that do.
  carried.push_back(version_text_of(record.size()));
  std::size_t from = 0;
  for (const ByteRange used : carried) {
    if (used.first > from) {
      const ByteRange range{from, used.first - 1};
      changes.emplace_back(Dropped{range, count_not_zero(bytes_of(record, range))});
    }
    from = used.last + 1;
  }
  return changes;
}

}  // namespace cnfconv
