#include "check/table_facts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "conversion/byte_source.h"
#include "conversion/records.h"
#include "conversion/translation_table.h"

namespace cnfconv::check {
namespace {

constexpr std::uint8_t kEndOfFileMark = 0x1A;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;

// The file's bytes for the reader, noting where the first end-of-file mark
// among them stands.
class MarkingSource final : public ByteSource {
 public:
  explicit MarkingSource(ReadFile& file) : file_(file) {}

  TransferResult read(std::span<std::uint8_t> buffer) override {
    const TransferResult got = file_.read_some(buffer);
    if (!mark_ && got.count > 0) {
      if (const void* at = std::memchr(buffer.data(), kEndOfFileMark, got.count); at != nullptr) {
        mark_ = offset_ +
                static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(at) - buffer.data());
      }
    }
    offset_ += got.count;
    return got;
  }

  [[nodiscard]] std::optional<std::uint64_t> mark() const { return mark_; }

 private:
  ReadFile& file_;
  std::uint64_t offset_ = 0;
  std::optional<std::uint64_t> mark_;
};

// Counts lines over the text, front to back, by the reader's rule.
class LineCounter {
 public:
  // The place of the byte at `offset`, which is neither CR nor LF.
  [[nodiscard]] TextPlace place(std::uint64_t offset) const {
    return {line_, offset - line_start_ + 1};
  }
  [[nodiscard]] std::uint64_t line() const { return line_; }
  // Takes the byte at `offset`; true when it ends a line.
  bool take(std::uint8_t byte, std::uint64_t offset) {
    const bool after_cr = after_cr_;
    after_cr_ = byte == kCr;
    if (byte == kLf && after_cr) {
      line_start_ = offset + 1;  // the LF of a CR LF
      return false;
    }
    if (byte == kCr || byte == kLf) {
      ++line_;
      line_start_ = offset + 1;
      return true;
    }
    return false;
  }

 private:
  std::uint64_t line_ = 1;
  std::uint64_t line_start_ = 0;
  bool after_cr_ = false;
};

struct Places {
  std::vector<TextPlace> wanted;
  std::optional<std::uint64_t> unread_from_line;
};

// The places of `wanted` (ascending offsets); and, when `last_entry` is
// given, the first line behind that entry's line that holds a token.
Places find_places(ReadFile& file, const std::vector<std::uint64_t>& wanted,
                   std::optional<std::uint64_t> last_entry) {
  Places places;
  LineCounter lines;
  std::vector<std::uint8_t> buffer(std::size_t{64} * 1024);
  std::uint64_t offset = 0;
  enum class Look : std::uint8_t { kBefore, kForLineEnd, kForText } look = Look::kBefore;
  for (;;) {
    if (places.wanted.size() == wanted.size() && !last_entry) {
      return places;
    }
    const TransferResult got = file.read_some(buffer);
    if (got.count == 0) {
      return places;
    }
    for (std::size_t i = 0; i < got.count; ++i, ++offset) {
      const std::uint8_t byte = buffer[i];
      while (places.wanted.size() < wanted.size() && wanted[places.wanted.size()] == offset) {
        places.wanted.push_back(lines.place(offset));
      }
      if (byte == kEndOfFileMark && look != Look::kBefore) {
        return places;
      }
      const bool line_end = lines.take(byte, offset);
      if (last_entry && look == Look::kBefore && offset >= *last_entry) {
        look = Look::kForLineEnd;
      }
      if (look == Look::kForLineEnd && line_end) {
        look = Look::kForText;
      } else if (look == Look::kForText && byte > 0x20) {
        places.unread_from_line = lines.line();
        return places;
      }
    }
  }
}

}  // namespace

TableFacts table_facts(const Folder& folder, std::string_view name) {
  TableFacts facts;
  OpenOutcome opened = folder.open_read(name);
  if (opened.way != OpenOutcome::Way::kOpened) {
    return facts;
  }
  facts.read = true;
  MarkingSource source(opened.file);
  std::vector<std::uint8_t> buffer(kTranslationBufferSize);
  TextReader reader(source, buffer);
  std::array<std::uint64_t, kTranslateTableSize> offsets{};
  reader.note_token_offsets(offsets);
  std::array<std::uint8_t, kTranslateTableSize> table{};
  const FailureCode failure = ReadTranslationTable(reader, table);
  const std::size_t tokens = std::min(reader.tokens(), offsets.size());

  std::vector<std::uint64_t> wanted;
  std::optional<std::uint64_t> last_entry;
  if (failure == code::kInvalidNumber) {
    facts.entries = tokens - 1;
    const auto token = reader.invalid_token();
    facts.invalid_token.assign(token.begin(), token.end());
  } else if (failure != code::kNone) {
    facts.read_failure = failure;
    facts.entries = tokens;
  } else {
    facts.entries = tokens;
    if (tokens == kTranslateTableSize) {
      last_entry = offsets[tokens - 1];
    }
  }
  if (facts.entries > 0) {
    wanted.push_back(offsets[0]);
    wanted.push_back(offsets[facts.entries - 1]);
  }
  if (failure == code::kInvalidNumber) {
    wanted.push_back(offsets[tokens - 1]);
  }
  const bool ended_at_mark =
      failure == code::kNone && tokens < kTranslateTableSize && source.mark().has_value();
  if (ended_at_mark) {
    wanted.push_back(*source.mark());
  }
  std::ranges::sort(wanted);

  OpenOutcome again = folder.open_read(name);
  if (again.way != OpenOutcome::Way::kOpened) {
    return facts;
  }
  const Places places = find_places(again.file, wanted, last_entry);
  const auto place_of = [&](std::uint64_t offset) -> std::optional<TextPlace> {
    const auto at = std::ranges::find(wanted, offset);
    const auto index = static_cast<std::size_t>(at - wanted.begin());
    if (at == wanted.end() || index >= places.wanted.size()) {
      return std::nullopt;
    }
    return places.wanted[index];
  };
  if (facts.entries > 0) {
    facts.first_entry = place_of(offsets[0]);
    facts.last_entry = place_of(offsets[facts.entries - 1]);
  }
  if (failure == code::kInvalidNumber) {
    facts.invalid = place_of(offsets[tokens - 1]);
  }
  if (ended_at_mark) {
    facts.mark = place_of(*source.mark());
    facts.behind_mark = opened.file.size() - *source.mark() - 1;
  }
  facts.unread_from_line = places.unread_from_line;
  return facts;
}

}  // namespace cnfconv::check
