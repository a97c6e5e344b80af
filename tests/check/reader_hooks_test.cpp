// What the translation table reader tells of where its tokens stand, for
// cnfcheck to point at them, and that telling it changes nothing read.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conversion/byte_source.h"
#include "conversion/records.h"
#include "conversion/translation_table.h"

namespace cnfconv {
namespace {

// The text in reads of at most `chunk` bytes.  A run of '~' in it stands
// for a hole of a sparse file: as many zeros, which the source passes over
// when the reader asks, or reads out as zeros when `holes` is false.
class TextSource final : public ByteSource {
 public:
  TextSource(std::string text, std::size_t chunk, bool holes = true)
      : text_(std::move(text)), chunk_(chunk), holes_(holes) {}
  TransferResult read(std::span<std::uint8_t> buffer) override {
    const bool hole = at_ < text_.size() && text_[at_] == '~';
    const std::size_t n = std::min({buffer.size(), chunk_, run_end() - at_});
    for (std::size_t i = 0; i < n; ++i) {
      buffer[i] = hole ? 0 : static_cast<std::uint8_t>(text_[at_ + i]);
    }
    at_ += n;
    return {n, code::kNone, false};
  }
  std::uint64_t skip_zeros() override {
    if (!holes_ || at_ == text_.size() || text_[at_] != '~') {
      return 0;
    }
    const std::size_t end = run_end();
    return end - std::exchange(at_, end);
  }

 private:
  std::string text_;
  std::size_t chunk_;
  bool holes_;
  std::size_t at_ = 0;

  // The end of the hole or the text that begins at at_.
  [[nodiscard]] std::size_t run_end() const {
    const bool hole = at_ < text_.size() && text_[at_] == '~';
    return std::min(hole ? text_.find_first_not_of('~', at_) : text_.find('~', at_), text_.size());
  }
};

struct Read {
  FailureCode failure;
  std::size_t tokens;
  std::vector<TextPlace> places;
  std::string invalid;
  std::optional<TextPlace> mark;
  std::array<std::uint8_t, kTranslateTableSize> table;
};

Read read(const std::string& text, std::size_t chunk, std::size_t buffer_size, bool noted = true,
          bool holes = true) {
  TextSource source(text, chunk, holes);
  std::vector<std::uint8_t> buffer(buffer_size);
  TextReader reader(source, buffer);
  std::array<TextPlace, kTranslateTableSize> places{};
  if (noted) {
    reader.note_token_places(places);
  }
  Read got{};
  got.failure = read_translation_table(reader, got.table);
  got.tokens = reader.tokens();
  got.places.assign(places.begin(), places.begin() + static_cast<std::ptrdiff_t>(
                                                         std::min(got.tokens, places.size())));
  const auto token = reader.invalid_token();
  got.invalid.assign(token.begin(), token.end());
  got.mark = reader.mark_place();
  return got;
}

TEST(ReaderHooks, EachTokenIsNotedWhereItBegins) {
  // Line 2 begins at offset 4, line 3 is empty, line 4 begins with a tab;
  // the 99 stands behind the mark, which is the fourth byte of line 4.
  const std::string text =
      "12\r\n  $41 x\r\n\r\n\t-1\x1a"
      "99\r\n";
  for (const std::size_t chunk : {1U, 2U, 3U, 7U, 100U}) {
    for (const std::size_t buffer : {1U, 5U, 64U}) {
      SCOPED_TRACE(std::to_string(chunk) + " " + std::to_string(buffer));
      const Read got = read(text, chunk, buffer);
      EXPECT_EQ(got.failure, code::kNone);
      EXPECT_EQ(got.tokens, 3U);
      EXPECT_EQ(got.places, (std::vector<TextPlace>{{1, 1}, {2, 3}, {4, 2}}));
      EXPECT_EQ(got.mark, (TextPlace{4, 4}));
      EXPECT_EQ(got.invalid, "");
    }
  }
}

TEST(ReaderHooks, LinesEndAtCrAtCrLfAndAtALoneLf) {
  const Read got = read("1\n2\r3\r\n\n4\n\r5", 100, 64);
  EXPECT_EQ(got.places, (std::vector<TextPlace>{{1, 1}, {2, 1}, {3, 1}, {5, 1}, {7, 1}}));
}

// A hole stands for zeros: blanks and no line ends.  Passed over, it ends
// a token as zeros would, and the columns behind it count its bytes.
TEST(ReaderHooks, AHoleIsReadAsTheZerosItHolds) {
  const std::string text = "12~~~~A\r\n~~~~~~~~~~7\r\n";
  for (const bool holes : {true, false}) {
    for (const std::size_t chunk : {1U, 3U, 100U}) {
      SCOPED_TRACE(std::to_string(holes) + " " + std::to_string(chunk));
      const Read got = read(text, chunk, 4, true, holes);
      EXPECT_EQ(got.failure, code::kNone);
      EXPECT_EQ(got.table[0], 12);
      EXPECT_EQ(got.table[1], 7);
      EXPECT_EQ(got.places, (std::vector<TextPlace>{{1, 1}, {2, 11}}));
    }
  }
}

TEST(ReaderHooks, TheInvalidTokenIsKeptWithItsFirst32Characters) {
  const std::string long_token =
      "1234567890abcdefghijABCDEFGHIJ"
      "xyz"
      "more";
  const std::string text = "1\r\n2\r\n   " + long_token + " tail\r\n";
  for (const std::size_t chunk : {1U, 4U, 100U}) {
    SCOPED_TRACE(chunk);
    const Read got = read(text, chunk, 8);
    EXPECT_EQ(got.failure, code::kInvalidNumber);
    EXPECT_EQ(got.tokens, 3U);
    EXPECT_EQ(got.places.back(), (TextPlace{3, 4}));
    EXPECT_EQ(got.invalid, long_token.substr(0, 32));
  }
}

TEST(ReaderHooks, NotingChangesNothingRead) {
  std::string text;
  for (int k = 0; k < 300; ++k) {
    text += std::to_string(k * 3) + (k % 7 == 0 ? "\n\n" : "\r\n");
  }
  const Read noted = read(text, 5, 16, true);
  const Read plain = read(text, 5, 16, false);
  EXPECT_EQ(noted.failure, plain.failure);
  EXPECT_EQ(noted.table, plain.table);
  EXPECT_EQ(noted.tokens, 256U);
}

}  // namespace
}  // namespace cnfconv
