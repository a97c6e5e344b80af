#include "conversion/records.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "conversion/conversion_choice.h"
#include "support/expected_run.h"

namespace cnfconv {
namespace {

// Every byte of an old record differs from its neighbours and from zero.
template <typename Record>
Record patterned() {
  Record r{};
  for (std::size_t i = 0; i < r.size(); ++i) {
    r[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251 + 1);
  }
  return r;
}

enum class Expect { kOld, kZero, kSpace, kIdentity, kTable };

struct RangeCase {
  std::size_t first;
  std::size_t last;
  Expect expect;
};

// The new record, range by range, as each choice builds it (the version
// text is checked on its own below).
constexpr RangeCase kFrom20[] = {
    {0, 1059, Expect::kOld},         {1060, 1460, Expect::kZero},  {1461, 1470, Expect::kSpace},
    {1471, 1472, Expect::kZero},     {1473, 1728, Expect::kTable}, {1729, 1804, Expect::kZero},
    {1805, 2060, Expect::kIdentity}, {2061, 3066, Expect::kZero},
};
constexpr RangeCase kFrom30[] = {
    {0, 1728, Expect::kOld},
    {1729, 1804, Expect::kZero},
    {1805, 2060, Expect::kIdentity},
    {2061, 3066, Expect::kZero},
};

template <typename Record>
void expect_ranges(const Record& old, const CnfRecord31a& built,
                   std::span<const RangeCase> ranges) {
  for (const RangeCase& r : ranges) {
    for (std::size_t i = r.first; i <= r.last; ++i) {
      std::uint8_t want = 0;
      switch (r.expect) {
        case Expect::kOld:
          want = old[i];
          break;
        case Expect::kZero:
          want = 0x00;
          break;
        case Expect::kSpace:
          want = 0x20;
          break;
        case Expect::kIdentity:
          want = static_cast<std::uint8_t>(i - 1805);
          break;
        case Expect::kTable:
          want = static_cast<std::uint8_t>(0xFF - (i - 1473));
          break;
      }
      ASSERT_EQ(built[i], want) << "byte " << i << " of range " << r.first << "-" << r.last;
    }
  }
}

// The rows of the menu answers, by their keys.
const ConversionChoice& release20 = *choice_for('1');
const ConversionChoice& release30 = *choice_for('2');

TEST(Choices, OldRecordSizesAndTheTableByKey) {
  EXPECT_EQ(release20.record_size, 1368U);
  EXPECT_EQ(release30.record_size, 2048U);
  EXPECT_TRUE(release20.reads_table);
  EXPECT_FALSE(release30.reads_table);
  EXPECT_EQ(choice_for(testing::kNotAMenuKey), nullptr);
  EXPECT_EQ(choice_for('Q'), nullptr);
}

// The rows are the model's releases, in the menu's order, one for one.
TEST(Choices, TheRowsAreTheReleasesOfTheModel) {
  ASSERT_EQ(kConversionChoices.size(), testing::kReleases.size());
  for (std::size_t i = 0; i < kConversionChoices.size(); ++i) {
    const ConversionChoice& row = kConversionChoices[i];
    const testing::Release& release = testing::kReleases[i];
    SCOPED_TRACE(std::string("key ") + release.key);
    EXPECT_EQ(row.key, release.key);
    EXPECT_EQ(row.menu_line, release.menu_line);
    EXPECT_EQ(row.record_size, release.record_size);
    EXPECT_EQ(row.carry_over.first, 0U);
    EXPECT_EQ(row.carry_over.size(), release.carried);
    EXPECT_EQ(row.reads_table, release.reads_table);
    EXPECT_EQ(choice_for(release.key), &row);
  }
}

TEST(Mapping, Release20SourceRangeByRange) {
  const auto old = patterned<CnfRecord20>();
  CnfRecord31a built;
  built.fill(0xAA);  // whatever the buffer held before
  zero_fill(built);
  carry_over_span(old, release20.carry_over, built);
  version_carry_over(old, built);
  space_fill(built);
  auto table = input_translate_table(built);
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = static_cast<std::uint8_t>(0xFF - i);
  }
  output_translate_table(built);
  expect_ranges(old, built, kFrom20);
}

TEST(Mapping, Release30SourceRangeByRange) {
  const auto old = patterned<CnfRecord30>();
  CnfRecord31a built;
  built.fill(0xAA);
  zero_fill(built);
  carry_over_span(old, release30.carry_over, built);
  version_carry_over(old, built);
  output_translate_table(built);
  expect_ranges(old, built, kFrom30);
}

TEST(Mapping, InputTranslateTableIsBytes1473To1728) {
  CnfRecord31a built{};
  auto table = input_translate_table(built);
  std::ranges::fill(table, 0x5A);
  EXPECT_EQ(built[1472], 0);
  EXPECT_EQ(built[1473], 0x5A);
  EXPECT_EQ(built[1728], 0x5A);
  EXPECT_EQ(built[1729], 0);
}

struct VersionCase {
  std::uint8_t length;
  std::size_t stored;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << "length byte " << int{c.length}; }

class VersionCarryOver : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionCarryOver, CapsAtFourAndLeavesZerosBehind) {
  const VersionCase c = GetParam();
  CnfRecord20 old20{};
  CnfRecord30 old30{};
  const std::uint8_t chars[] = {'3', '.', '1', 'a'};
  old20[1363] = c.length;
  old30[2043] = c.length;
  std::copy(std::begin(chars), std::end(chars), old20.begin() + 1364);
  std::copy(std::begin(chars), std::end(chars), old30.begin() + 2044);

  for (int source = 0; source < 2; ++source) {
    CnfRecord31a built{};
    const auto shown =
        source == 0 ? version_carry_over(old20, built) : version_carry_over(old30, built);
    ASSERT_EQ(shown.size(), c.stored);
    EXPECT_EQ(shown.data(), built.data() + 3068);
    EXPECT_EQ(built[3067], c.stored);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(built[3068 + i], i < c.stored ? chars[i] : 0) << "char " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, VersionCarryOver,
                         ::testing::Values(VersionCase{0, 0}, VersionCase{2, 2}, VersionCase{4, 4},
                                           VersionCase{5, 4}, VersionCase{255, 4}));

}  // namespace
}  // namespace cnfconv
