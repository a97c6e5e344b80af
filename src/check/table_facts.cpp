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

struct Places {
  std::vector<TextPlace> wanted;
  std::optional<std::uint64_t> unread_from_line;
};

// The places of `wanted` (ascending offsets, none of them a line end);
// and, when `last_entry` is given, the first line behind that entry's line
// that holds a token before the end-of-file mark.  Lines are counted by the
// reader's rule, from one line end to the next.
class PlaceFinder {
 public:
  PlaceFinder(const std::vector<std::uint64_t>& wanted, std::optional<std::uint64_t> last_entry)
      : wanted_(wanted), last_entry_(last_entry) {
    look_ = last_entry ? Look::kForEntry : Look::kDone;
  }

  Places find(const ReadFile& file) {
    std::vector<std::uint8_t> buffer(std::size_t{64} * 1024);
    while (!done()) {
      const TransferResult got = file.read_some(buffer);
      if (got.count == 0) {
        break;
      }
      take(std::span<const std::uint8_t>(buffer).first(got.count));
      base_ += got.count;
    }
    return places_;
  }

 private:
  enum class Look : std::uint8_t { kForEntry, kForLineEnd, kForText, kDone };

  [[nodiscard]] bool done() const {
    return places_.wanted.size() == wanted_.size() && look_ == Look::kDone;
  }

  void take(std::span<const std::uint8_t> chunk) {
    const std::uint8_t* data = chunk.data();
    std::size_t at = 0;
    while (at < chunk.size() && !done()) {
      if (look_ == Look::kForLineEnd || look_ == Look::kForText) {
        // The first line end behind the 256th entry, then the first token
        // character behind that line; or the mark that ends the text.
        const bool text = look_ == Look::kForText;
        const std::uint8_t* found =
            std::find_if(data + at, data + chunk.size(), [text](std::uint8_t b) {
              return b == kEndOfFileMark || (text ? b > 0x20 : b == kCr || b == kLf);
            });
        const auto to = static_cast<std::size_t>(found - data);
        count_lines(chunk, at, to);
        at = to;
        if (to == chunk.size()) {
          break;
        }
        if (*found == kEndOfFileMark) {
          look_ = Look::kDone;
        } else if (text) {
          places_.unread_from_line = line_;
          look_ = Look::kDone;
        } else {
          count_lines(chunk, at, at + 1);
          ++at;
          look_ = Look::kForText;
        }
        continue;
      }
      // Up to the next offset wanted, or the end of the chunk.
      std::size_t to = chunk.size();
      if (places_.wanted.size() < wanted_.size()) {
        to = static_cast<std::size_t>(
            std::min<std::uint64_t>(to, wanted_[places_.wanted.size()] - base_));
      }
      count_lines(chunk, at, to);
      at = to;
      while (places_.wanted.size() < wanted_.size() &&
             wanted_[places_.wanted.size()] == base_ + at) {
        places_.wanted.push_back({line_, base_ + at - line_start_ + 1});
        if (look_ == Look::kForEntry && *last_entry_ == base_ + at) {
          look_ = Look::kForLineEnd;
        }
      }
    }
  }

  // Counts the line ends among bytes [from, to) of the chunk.
  void count_lines(std::span<const std::uint8_t> chunk, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const std::uint8_t byte = chunk[i];
      if (byte > kCr) {
        continue;
      }
      const std::uint64_t offset = base_ + i;
      if (byte == kCr) {
        ++line_;
        line_start_ = offset + 1;
        last_cr_ = offset;
      } else if (byte == kLf) {
        // The LF of a CR LF ends the same line.
        if (!last_cr_ || *last_cr_ + 1 != offset) {
          ++line_;
        }
        line_start_ = offset + 1;
      }
    }
  }

  const std::vector<std::uint64_t>& wanted_;
  std::optional<std::uint64_t> last_entry_;
  Look look_;
  Places places_;
  std::uint64_t base_ = 0;  // the offset of the chunk's first byte
  std::uint64_t line_ = 1;
  std::uint64_t line_start_ = 0;
  std::optional<std::uint64_t> last_cr_;
};

}  // namespace

TableFacts table_facts(Folder& folder, std::string_view name) {
  TableFacts facts;
  OpenPrediction opened = folder.open_read(name);
  facts.open_failure = opened.failure;
  if (opened.way != OpenPrediction::Way::kOpened) {
    return facts;
  }
  facts.read = true;
  MarkingSource source(opened.file);
  std::vector<std::uint8_t> buffer(kTranslationBufferSize);
  TextReader reader(source, buffer);
  std::array<std::uint64_t, kTranslateTableSize> offsets{};
  reader.note_token_offsets(offsets);
  std::array<std::uint8_t, kTranslateTableSize> table{};
  const FailureCode failure = read_translation_table(reader, table);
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

  OpenPrediction again = folder.open_read(name);
  if (again.way != OpenPrediction::Way::kOpened) {
    return facts;
  }
  const Places places = PlaceFinder(wanted, last_entry).find(again.file);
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
