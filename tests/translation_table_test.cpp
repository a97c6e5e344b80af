#include "conversion/translation_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cnfconv {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct ParseCase {
  std::string token;
  std::optional<std::int32_t> value;
};

TEST(parse_text_number, Forms) {
  const ParseCase cases[] = {
      {"0", 0},
      {"007", 7},
      {"+5", 5},
      {"-1", -1},
      {"2147483647", 2147483647},
      {"-2147483647", -2147483647},
      {"2147483648", std::nullopt},
      {"-2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$41", 65},
      {"$ff", 255},
      {"$FF", 255},
      {"$fF", 255},
      {"+$41", 65},
      {"-$41", -65},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"-$80000000", INT32_MIN},
      {"$000000000041", 65},
      {"$100000000", std::nullopt},
      {"$", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+$", std::nullopt},
      {"$$1", std::nullopt},
      {"0x41", std::nullopt},
      {"41h", std::nullopt},
      {"65A", std::nullopt},
      {"65,66", std::nullopt},
      {"65;", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"$G", std::nullopt},
      {"\xe9", std::nullopt},
      {"1\x80", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(parse_text_number(bytes(c.token)), c.value) << "token " << c.token;
  }
}

// A byte source over a string that hands out at most `chunk` bytes a read
// and can fail once the bytes before `fail_at` have been read.
class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string text, std::size_t chunk = SIZE_MAX)
      : text_(std::move(text)), chunk_(chunk) {}
  void fail_at(std::size_t offset, FailureCode failure) {
    fail_at_ = offset;
    failure_ = failure;
  }
  TransferResult read(std::span<std::uint8_t> buffer) override {
    ++reads;
    const std::size_t limit = std::min(fail_at_, text_.size());
    if (pos_ >= fail_at_) {
      return {0, failure_};
    }
    const std::size_t n = std::min({buffer.size(), chunk_, limit - pos_});
    std::copy_n(text_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buffer.begin());
    pos_ += n;
    return {n, code::kNone};
  }
  [[nodiscard]] std::size_t position() const { return pos_; }
  int reads = 0;

 private:
  std::string text_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
  std::size_t fail_at_ = SIZE_MAX;
  FailureCode failure_ = code::kNone;
};

struct Table {
  std::array<std::uint8_t, kTranslateTableSize> entries{};
  FailureCode failure = code::kNone;
};

Table read_table(ByteSource& source, std::size_t buffer_size) {
  std::vector<std::uint8_t> buffer(buffer_size);
  TextReader reader(source, buffer);
  Table t;
  t.entries.fill(0xEE);  // so that an entry left unset shows
  t.failure = read_translation_table(reader, t.entries);
  return t;
}

// The entries a case expects: the listed ones, 0 for all others (up to the
// failing entry, when there is one).
struct ReaderCase {
  std::string name;
  std::string text;
  std::map<std::size_t, std::uint8_t> entries;
  FailureCode failure = code::kNone;
  std::size_t failing_entry = kTranslateTableSize;
};

std::string lines(std::size_t count, const std::string& line_end) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) {
    s += std::to_string(i + 1) + line_end;
  }
  return s;
}

std::map<std::size_t, std::uint8_t> counting(std::size_t count) {
  std::map<std::size_t, std::uint8_t> m;
  for (std::size_t i = 0; i < count; ++i) {
    m[i] = static_cast<std::uint8_t>(i + 1);
  }
  return m;
}

// The three line ends the reader takes: CR, LF and CR LF.
struct LineEnd {
  std::string name;
  std::string bytes;
};
const LineEnd kLineEnds[] = {{"Cr", "\r"}, {"Lf", "\n"}, {"CrLf", "\r\n"}};

// A line of `length` bytes without its line end: the number, then comment
// text behind a blank, as long as it takes.
std::string line_of(std::size_t length, const std::string& number) {
  std::string line = number;
  while (line.size() < length) {
    line += " more words of a comment,";
  }
  line.resize(std::max(length, number.size()));
  return line;
}

// The scans take 16 bytes alone, then blocks of 64, then steps of 16, and
// past the first 64 bytes of a line they look for its end in windows of
// 4 KiB and more: lines as long as each of these, and the byte the scan
// looks for at every place of a block and past it.
void add_long_line_cases(std::vector<ReaderCase>& cases) {
  constexpr std::size_t kLengths[] = {63, 64, 65, 127, 4160, 4161, 5000};
  for (const LineEnd& end : kLineEnds) {
    for (const std::size_t length : kLengths) {
      cases.push_back({"LineOf" + std::to_string(length) + "Bytes" + end.name,
                       line_of(length, "1") + end.bytes + "2" + end.bytes + line_of(length, "3") +
                           end.bytes + "4" + end.bytes,
                       {{0, 1}, {1, 2}, {2, 3}, {3, 4}}});
    }
    // Line k holds k + 1, and its end stands k bytes behind the number.
    ReaderCase every_place{"LineEndAtEveryPlaceOfABlock" + end.name, "", {}};
    for (std::size_t k = 0; k < 160; ++k) {
      const std::string number = std::to_string(k + 1);
      every_place.text += line_of(number.size() + k, number) + end.bytes;
      every_place.entries[k] = static_cast<std::uint8_t>(k + 1);
    }
    cases.push_back(every_place);
  }
  // Line k holds k + 1 behind k blanks.
  ReaderCase blanks{"NumberAtEveryPlaceOfABlock", "", {}};
  for (std::size_t k = 0; k < 160; ++k) {
    std::string lead(k, ' ');
    for (std::size_t i = 3; i < k; i += 7) {
      lead[i] = '\t';
    }
    blanks.text += lead + std::to_string(k + 1) + "\r\n";
    blanks.entries[k] = static_cast<std::uint8_t>(k + 1);
  }
  cases.push_back(blanks);
  // A token of n characters, n from 1 to 128, on a line of its own, each
  // followed by a line with a number: a token is judged by its first 32
  // characters, so n zeros ending in a 9 give 9 up to n = 32 and 0 beyond.
  ReaderCase tokens{"TokenEndAtEveryPlaceOfABlock", "", {}};
  for (std::size_t n = 1; n <= 128; ++n) {
    tokens.text += std::string(n - 1, '0') + "9\r\n" + std::to_string(n) + "\r\n";
    tokens.entries[2 * n - 2] = n <= 32 ? 9 : 0;
    tokens.entries[2 * n - 1] = static_cast<std::uint8_t>(n);
  }
  cases.push_back(tokens);
  // Each line a number and a comment, 65 to 70 characters in all: every
  // entry stands behind the long comment of the line before.
  ReaderCase comments{"EntriesBehindLongComments", "", {}};
  for (std::size_t k = 0; k < 256; ++k) {
    const std::string number = std::to_string(255 - k);
    comments.text += line_of(65 + k % 6, number + "\t") + "\r\n";
    comments.entries[k] = static_cast<std::uint8_t>(255 - k);
  }
  cases.push_back(comments);
}

std::vector<ReaderCase> make_reader_cases() {
  std::vector<ReaderCase> cases = {
      {"WorkedExample",
       "0\r\n  1\tfirst entries\r\n$41\r\n-1\r\n300\r\n+$7f\r\n\r\n65 66\r\n\x1a"
       "99\r\n",
       {{0, 0}, {1, 1}, {2, 65}, {3, 255}, {4, 44}, {5, 127}, {6, 65}}},
      {"Empty", "", {}},
      {"MarkFirst",
       "\x1a"
       "12\r\n",
       {}},
      {"OnlyBlanks", std::string(" \t\r\n\r\n\x0c\0 \r\n", 10), {}},
      {"FewerThan256", "5\r\n6\r\n", {{0, 5}, {1, 6}}},
      {"MoreThan256LinesLaterOnesNeverExamined", lines(256, "\r\n") + "junk\r\n" + "1x\r\n",
       counting(256)},
      {"CrLineEnds", "1\r2\r3\r", {{0, 1}, {1, 2}, {2, 3}}},
      {"LfLineEnds", "1\n2\n3\n", {{0, 1}, {1, 2}, {2, 3}}},
      {"LfCrCountsAsOneEnd", "1\n\r2\n", {{0, 1}, {1, 2}}},
      {"CrLfLfLeavesAnEmptyLine", "1\r\n\n2\r\n", {{0, 1}, {1, 2}}},
      {"NumberThenMark",
       "12\x1a"
       "34",
       {{0, 12}}},
      {"InvalidBehindMarkIgnored",
       "7\r\n\x1a"
       "bad\r\n",
       {{0, 7}}},
      // The mark ends the content for every later read: the lines behind
      // it give nothing.
      {"TwoLinesBehindTheMark",
       "7\r\n\x1a\r\n"
       "8\r\n9\r\n",
       {{0, 7}}},
      {"MarkInsideToken",
       "1\x1a"
       "x",
       {{0, 1}}},
      {"TextAfterBlankIgnored", "65 is A\r\n66\tB\r\n", {{0, 65}, {1, 66}}},
      {"NulFormFeedAndControlsAreBlanks",
       std::string("\0\x0c\x01"
                   "9\x1f\r\n",
                   7),
       {{0, 9}}},
      {"LowEightBits",
       "256\r\n300\r\n65535\r\n2147483647\r\n-255\r\n-256\r\n-$41\r\n$100\r\n$FFFFFFFF\r\n511\r\n",
       {{0, 0}, {1, 44}, {2, 255}, {3, 255}, {4, 1}, {5, 0}, {6, 191}, {7, 0}, {8, 255}, {9, 255}}},
      {"LongTokenJudgedByFirst32",
       std::string(32, '0') + "1\r\n" + std::string(32, '0') + "z\r\n7",
       {{0, 0}, {1, 0}, {2, 7}}},
      {"LongHexWithLeadingZeros", "$" + std::string(29, '0') + "41\r\n", {{0, 65}}},
      {"JoinedText", "1\r\n65A\r\n", {{0, 1}}, code::kInvalidNumber, 1},
      {"Comma", "65,66\r\n", {}, code::kInvalidNumber, 0},
      {"Semicolon", "65;\r\n", {}, code::kInvalidNumber, 0},
      {"LoneSignParted", "- 5\r\n", {}, code::kInvalidNumber, 0},
      {"DecimalTooLarge", "2147483648\r\n", {}, code::kInvalidNumber, 0},
      {"NineHexDigits", "$100000000\r\n", {}, code::kInvalidNumber, 0},
      {"HighByteInToken", "4\xe9\r\n", {}, code::kInvalidNumber, 0},
      {"InvalidAfterManyValid", lines(200, "\r\n") + "oops\r\n", counting(200),
       code::kInvalidNumber, 200},
  };
  add_long_line_cases(cases);
  return cases;
}

const std::vector<ReaderCase>& reader_cases() {
  static const std::vector<ReaderCase> cases = make_reader_cases();
  return cases;
}

class Reader : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(Reader, GivesTheEntriesAtAnyBufferSize) {
  const auto [index, buffer_size] = GetParam();
  const ReaderCase& c = reader_cases()[index];
  SCOPED_TRACE(c.name + " with a buffer of " + std::to_string(buffer_size));
  StringSource source(c.text);
  const Table t = read_table(source, buffer_size);
  EXPECT_EQ(t.failure, c.failure);
  for (std::size_t k = 0; k < c.failing_entry; ++k) {
    const auto it = c.entries.find(k);
    ASSERT_EQ(t.entries[k], it == c.entries.end() ? 0 : it->second) << "entry " << k;
  }
  for (std::size_t k = c.failing_entry; k < kTranslateTableSize; ++k) {
    ASSERT_EQ(t.entries[k], 0xEE) << "entry " << k << " is set after the failure";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Reader,
                         ::testing::Combine(::testing::Range<std::size_t>(0, reader_cases().size()),
                                            ::testing::Values<std::size_t>(1, 7, 128,
                                                                           kTranslationBufferSize)),
                         [](const auto& info) {
                           return reader_cases()[std::get<0>(info.param)].name + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST(Reader, ShortReadsOfTheSourceChangeNothing) {
  const ReaderCase& c = reader_cases()[0];
  StringSource whole(c.text);
  StringSource trickle(c.text, 1);
  EXPECT_EQ(read_table(whole, 64).entries, read_table(trickle, 64).entries);
}

TEST(Reader, StopsReadingAfterTheLineOfEntry255) {
  const std::string text = lines(256, "\r\n");
  StringSource source(text + std::string(100000, 'x'));
  const Table t = read_table(source, 128);
  EXPECT_EQ(t.failure, code::kNone);
  EXPECT_LE(source.position(), text.size() + 128);
}

TEST(Reader, ReadFailureIsReportedAndEndsTheTable) {
  // The bytes before the failure are read; the failing read's code stands.
  StringSource source("1\r\n2\r\n3\r\n");
  source.fail_at(5, 161);
  const Table t = read_table(source, 4);
  EXPECT_EQ(t.failure, 161);
  EXPECT_EQ(t.entries[0], 1);
  EXPECT_EQ(t.entries[1], 0xEE) << "the line end of entry 1 meets the failing read";
}

TEST(Reader, ReadFailureInsideATokenKeepsTheReadsCode) {
  StringSource source("$4");
  source.fail_at(1, 5);
  EXPECT_EQ(read_table(source, 1).failure, 5);
}

TEST(Reader, NothingIsReadAgainOnceTheContentEnded) {
  StringSource source("1\r\n");
  read_table(source, 16);
  EXPECT_EQ(source.reads, 2) << "one read for the data, one that meets the end";
}

}  // namespace
}  // namespace cnfconv
