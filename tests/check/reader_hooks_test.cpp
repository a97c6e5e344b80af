// What the translation table reader tells of where its tokens stand, for
// cnfcheck to point at them, and that telling it changes nothing read.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "conversion/byte_source.h"
#include "conversion/records.h"
#include "conversion/translation_table.h"

namespace cnfconv {
namespace {

// The text in reads of at most `chunk` bytes.
class TextSource final : public ByteSource {
 public:
  TextSource(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}
  TransferResult read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min({buffer.size(), chunk_, text_.size() - at_});
    std::copy_n(text_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer.begin());
    at_ += n;
    return {n, code::kNone, false};
  }

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

struct Read {
  FailureCode failure;
  std::size_t tokens;
  std::vector<std::uint64_t> offsets;
  std::string invalid;
  std::array<std::uint8_t, kTranslateTableSize> table;
};

Read read(const std::string& text, std::size_t chunk, std::size_t buffer_size, bool noted = true) {
  TextSource source(text, chunk);
  std::vector<std::uint8_t> buffer(buffer_size);
  TextReader reader(source, buffer);
  std::array<std::uint64_t, kTranslateTableSize> offsets{};
  if (noted) {
    reader.note_token_offsets(offsets);
  }
  Read got{};
  got.failure = read_translation_table(reader, got.table);
  got.tokens = reader.tokens();
  got.offsets.assign(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(
                                                            std::min(got.tokens, offsets.size())));
  const auto token = reader.invalid_token();
  got.invalid.assign(token.begin(), token.end());
  return got;
}

TEST(ReaderHooks, EachTokenIsNotedWhereItBegins) {
  // The tokens begin at offsets 0, 6 and 16; the 99 stands behind the mark.
  const std::string text =
      "12\r\n  $41 x\r\n\r\n\t-1\x1a"
      "99\r\n";
  for (const std::size_t chunk : {1U, 2U, 3U, 7U, 100U}) {
    for (const std::size_t buffer : {1U, 5U, 64U}) {
      SCOPED_TRACE(std::to_string(chunk) + " " + std::to_string(buffer));
      const Read got = read(text, chunk, buffer);
      EXPECT_EQ(got.failure, code::kNone);
      EXPECT_EQ(got.tokens, 3U);
      EXPECT_EQ(got.offsets, (std::vector<std::uint64_t>{0, 6, 16}));
      EXPECT_EQ(got.invalid, "");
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
    EXPECT_EQ(got.offsets.back(), 9U);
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
