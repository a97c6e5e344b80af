// Where cnfcheck says a table's entries and its first failure stand: lines
// end at CR, CR LF or a lone LF, columns count bytes, both from 1.

#include "engine/table_facts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "conversion/folder.h"

namespace cnfconv::check {
namespace {

namespace fs = std::filesystem;

class TableFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() /
        ("cnfcheck-table-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  TableFacts facts_of(const std::string& text) {
    std::ofstream(folder_ / "BRAXEL.XLT", std::ios::binary) << text;
    const std::unique_ptr<Folder> folder = open_folder(folder_.string());
    return table_facts(*folder, "BRAXEL.XLT");
  }

  fs::path folder_;
};

std::string lines(int count, const std::string& line_end, int from = 0) {
  std::string text;
  for (int k = from; k < from + count; ++k) {
    text += std::to_string(k % 256) + line_end;
  }
  return text;
}

TEST_F(TableFile, AnInvalidEntryOnTheFirstLine) {
  const TableFacts facts = facts_of("65A\r\n" + lines(255, "\r\n"));
  ASSERT_TRUE(facts.invalid);
  EXPECT_EQ(facts.invalid->line, 1U);
  EXPECT_EQ(facts.invalid->column, 1U);
  EXPECT_EQ(facts.invalid_token, "65A");
  EXPECT_EQ(facts.entries, 0U);
}

TEST_F(TableFile, AnInvalidEntryInTheMiddleBehindBlanksAndEmptyLines) {
  const TableFacts facts = facts_of(lines(100, "\r\n") + "\r\n \t\r\n" + "  \t65,66 text\r\n");
  ASSERT_TRUE(facts.invalid);
  EXPECT_EQ(facts.invalid->line, 103U);
  EXPECT_EQ(facts.invalid->column, 4U);
  EXPECT_EQ(facts.invalid_token, "65,66");
  EXPECT_EQ(facts.entries, 100U);
  EXPECT_EQ(facts.first_entry->line, 1U);
  EXPECT_EQ(facts.last_entry->line, 100U);
}

TEST_F(TableFile, AnInvalidEntryOnThe256thLine) {
  const TableFacts facts = facts_of(lines(255, "\r\n") + "$\r\n");
  ASSERT_TRUE(facts.invalid);
  EXPECT_EQ(facts.invalid->line, 256U);
  EXPECT_EQ(facts.invalid->column, 1U);
  EXPECT_EQ(facts.invalid_token, "$");
  EXPECT_EQ(facts.entries, 255U);
}

TEST_F(TableFile, LinesEndAtLfAndAtCrAlike) {
  const TableFacts lf = facts_of(lines(9, "\n") + "  0x41\n");
  ASSERT_TRUE(lf.invalid);
  EXPECT_EQ(lf.invalid->line, 10U);
  EXPECT_EQ(lf.invalid->column, 3U);

  const TableFacts cr = facts_of(lines(9, "\r") + "\t41h\r");
  ASSERT_TRUE(cr.invalid);
  EXPECT_EQ(cr.invalid->line, 10U);
  EXPECT_EQ(cr.invalid->column, 2U);

  // CR LF is one line end; LF CR is two.
  const TableFacts mixed = facts_of("1\r\n2\n\r3\rx\r\n");
  ASSERT_TRUE(mixed.invalid);
  EXPECT_EQ(mixed.invalid->line, 5U);
  EXPECT_EQ(mixed.entries, 3U);
}

TEST_F(TableFile, ALongInvalidTokenShowsItsFirst32Characters) {
  const std::string token(40, '7');
  const TableFacts facts = facts_of("1\r\n" + token + "x\r\n");
  // Only the first 32 characters count, and they are digits: 7...7 is too
  // large a decimal number.
  ASSERT_TRUE(facts.invalid);
  EXPECT_EQ(facts.invalid_token, std::string(32, '7'));
  EXPECT_EQ(facts.invalid->line, 2U);
}

TEST_F(TableFile, AWholeTableTellsItsFirstAndLastLines) {
  const TableFacts facts = facts_of("\r\n\r\n" + lines(256, "\r\n"));
  EXPECT_FALSE(facts.invalid);
  EXPECT_EQ(facts.entries, 256U);
  EXPECT_EQ(facts.first_entry->line, 3U);
  EXPECT_EQ(facts.first_entry->column, 1U);
  EXPECT_EQ(facts.last_entry->line, 258U);
  EXPECT_FALSE(facts.unread_from_line);
  EXPECT_FALSE(facts.mark);
}

TEST_F(TableFile, FewerThan256NumbersAndTextBehindTheMark) {
  const TableFacts facts = facts_of(
      "1\r\n2 two\r\n\x1a"
      "bad\r\n");
  EXPECT_EQ(facts.entries, 2U);
  EXPECT_EQ(facts.last_entry->line, 2U);
  ASSERT_TRUE(facts.mark);
  EXPECT_EQ(facts.mark->line, 3U);
  EXPECT_EQ(facts.mark->column, 1U);
  EXPECT_EQ(facts.behind_mark, 5U);

  const TableFacts empty = facts_of("");
  EXPECT_TRUE(empty.read);
  EXPECT_EQ(empty.entries, 0U);
  EXPECT_FALSE(empty.mark);
}

TEST_F(TableFile, TextBehindThe256thEntrysLineIsNeverRead) {
  const TableFacts facts = facts_of(lines(256, "\r\n") + "\r\n  \r\nnot read\r\n");
  EXPECT_EQ(facts.entries, 256U);
  EXPECT_EQ(facts.unread_from_line, 259U);
  // Text on the 256th entry's own line behind the number is a comment.
  const TableFacts comment = facts_of(lines(255, "\r\n") + "255 the last\r\n");
  EXPECT_FALSE(comment.unread_from_line);
}

TEST_F(TableFile, LfLineEndsAreLinesOfTheirOwn) {
  const TableFacts facts = facts_of(lines(256, "\n"));
  EXPECT_EQ(facts.entries, 256U);
  EXPECT_EQ(facts.last_entry->line, 256U);
}

}  // namespace
}  // namespace cnfconv::check
