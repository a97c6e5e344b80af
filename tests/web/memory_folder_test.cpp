// The page's folder: the chosen files, matched by name as MS-DOS matched
// them, and the new file, kept apart from what was chosen.

#include "platform/web/memory_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace cnfconv::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MemoryFolder, NamesMatchWithoutRegardToCase) {
  MemoryFolder folder;
  folder.put("braxel.Cnf", Bytes{1, 2, 3});
  const OpenResult opened = folder.open_read("BRAXEL.CNF");
  ASSERT_EQ(opened.failure, code::kNone);
  std::array<std::uint8_t, 8> buffer{};
  const TransferResult got = read_all(folder, opened.handle, buffer);
  EXPECT_EQ(got.count, 3U);
  EXPECT_EQ(buffer[2], 3);
  // A later file of a matching name takes the place of the first.
  folder.put("BRAXEL.CNF", Bytes{9});
  EXPECT_EQ(folder.files().size(), 1U);
  EXPECT_EQ(folder.find("Braxel.cnf")->bytes(), Bytes{9});
  // Only the letters a to z have a case.
  EXPECT_FALSE(same_name("\xc3\xa9", "\xc3\x89"));
}

TEST(MemoryFolder, AMissingFileIsNotFound) {
  MemoryFolder folder;
  EXPECT_EQ(folder.open_read("BRAXEL.XLT").failure, code::kFileNotFound);
}

TEST(MemoryFolder, TheCreateReplacesAChosenNewFileAndMarksItMade) {
  MemoryFolder folder;
  folder.put("new.cnf", Bytes(10, 7));
  const OpenResult made = folder.create("NEW.CNF", {});
  ASSERT_EQ(made.failure, code::kNone);
  EXPECT_TRUE(folder.find("NEW.CNF")->made);
  EXPECT_TRUE(folder.find("NEW.CNF")->bytes().empty());
  const Bytes record(3072, 0x41);
  EXPECT_EQ(folder.write(made.handle, record).count, 3072U);
  EXPECT_EQ(folder.close(made.handle), code::kNone);
  EXPECT_EQ(folder.find("NEW.CNF")->bytes(), record);
}

TEST(MemoryFolder, ACopyReadsTheSameFilesAndMakesItsOwn) {
  MemoryFolder folder;
  folder.put("BRAXEL.CNF", Bytes{1, 2});
  folder.put("NEW.CNF", Bytes{3});
  MemoryFolder copy(folder.files());
  const OpenResult made = copy.create("NEW.CNF", {});
  EXPECT_EQ(copy.write(made.handle, Bytes{4, 4}).count, 2U);
  // A file opened for reading takes no write.
  const OpenResult old_file = copy.open_read("BRAXEL.CNF");
  EXPECT_EQ(copy.write(old_file.handle, Bytes{5}).failure, code::kAccessDenied);
  EXPECT_EQ(copy.find("NEW.CNF")->bytes(), (Bytes{4, 4}));
  EXPECT_EQ(folder.find("NEW.CNF")->bytes(), Bytes{3});
  EXPECT_FALSE(folder.find("NEW.CNF")->made);
  EXPECT_EQ(folder.find("BRAXEL.CNF")->bytes(), (Bytes{1, 2}));
}

TEST(MemoryFolder, TheCreateRefusesAFileTheRunReads) {
  MemoryFolder folder;
  folder.put("BRAXEL.CNF", Bytes{1});
  const OpenResult old_file = folder.open_read("BRAXEL.CNF");
  EXPECT_EQ(folder.create("braxel.cnf", {old_file.handle, ""}).failure, code::kAccessDenied);
  EXPECT_EQ(folder.create("braxel.xlt", {-1, "BRAXEL.XLT"}).failure, code::kAccessDenied);
  EXPECT_EQ(folder.find("BRAXEL.CNF")->bytes(), Bytes{1});
}

}  // namespace
}  // namespace cnfconv::platform
