// The page's folder: the chosen files, matched by name as MS-DOS matched
// them, and the new file, kept apart from what was chosen.  The run opens
// and creates its files through run_files(); cnfcheck looks at the chosen
// files through the Folder.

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
  FileSystem& files = folder.run_files();
  folder.put("braxel.Cnf", Bytes{1, 2, 3});
  const OpenResult opened = files.open_read("BRAXEL.CNF");
  ASSERT_EQ(opened.failure, code::kNone);
  std::array<std::uint8_t, 8> buffer{};
  const TransferResult got = read_all(files, opened.handle, buffer);
  EXPECT_EQ(got.count, 3U);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(folder.facts("BRAXEL.CNF").kind, FileKind::kRegular);
  // A later file of a matching name takes the place of the first.
  folder.put("BRAXEL.CNF", Bytes{9});
  EXPECT_EQ(folder.files().size(), 1U);
  EXPECT_EQ(folder.find("Braxel.cnf")->bytes(), Bytes{9});
  EXPECT_EQ(folder.facts("braxel.cnf").size, 1U);
  // Only the letters a to z have a case.
  EXPECT_FALSE(same_name("\xc3\xa9", "\xc3\x89"));
}

TEST(MemoryFolder, AMissingFileIsNotFound) {
  MemoryFolder folder;
  EXPECT_EQ(folder.run_files().open_read("BRAXEL.XLT").failure, code::kFileNotFound);
  EXPECT_EQ(folder.facts("BRAXEL.XLT").kind, FileKind::kMissing);
  const OpenPrediction looked = folder.open_read("BRAXEL.XLT");
  EXPECT_EQ(looked.way, OpenPrediction::Way::kFailed);
  EXPECT_EQ(looked.failure, code::kFileNotFound);
  EXPECT_FALSE(looked.file.is_open());
}

// As cnfcheck finds them: regular files, each its own, read to their end.
TEST(MemoryFolder, TheChosenFilesLookedAtAsAFolder) {
  MemoryFolder folder;
  folder.put("BRAXEL.CNF", Bytes(1368, 0x20));
  folder.put("braxel.xlt", Bytes{'1', '\r', '\n'});
  const NameFacts cnf = folder.facts("BRAXEL.CNF");
  const NameFacts xlt = folder.facts("BRAXEL.XLT");
  EXPECT_EQ(cnf.kind, FileKind::kRegular);
  EXPECT_EQ(cnf.size, 1368U);
  EXPECT_EQ(xlt.kind, FileKind::kRegular);
  EXPECT_EQ(xlt.size, 3U);
  EXPECT_TRUE(cnf.link.empty());
  EXPECT_NE(cnf.id, xlt.id);

  OpenPrediction opened = folder.open_read("Braxel.Xlt");
  ASSERT_EQ(opened.way, OpenPrediction::Way::kOpened);
  EXPECT_EQ(opened.kind, FileKind::kRegular);
  EXPECT_EQ(opened.id, xlt.id);
  EXPECT_EQ(opened.file.size(), 3U);
  EXPECT_EQ(opened.file.skip_hole(), 0U);
  std::array<std::uint8_t, 8> buffer{};
  EXPECT_EQ(opened.file.read_some(buffer).count, 3U);
  EXPECT_EQ(buffer[0], '1');
  EXPECT_EQ(opened.file.read_some(buffer).count, 0U);
  opened.file.close();
  EXPECT_FALSE(opened.file.is_open());

  EXPECT_TRUE(folder.problem().empty());
  EXPECT_EQ(folder.size_limit(), UINT64_MAX);
}

// Whatever was chosen, the run's NEW.CNF is a file of the page's own: the
// create is foreseen as making it, except where the run's own create
// refuses, for a file the run reads.
TEST(MemoryFolder, TheCreateForeseenAsTheRunMakesIt) {
  MemoryFolder folder;
  folder.put("BRAXEL.CNF", Bytes{1});
  EXPECT_EQ(folder.predict_create("NEW.CNF", {}).way, CreatePrediction::Way::kCreates);
  folder.put("new.cnf", Bytes(10, 7));
  EXPECT_EQ(folder.predict_create("NEW.CNF", {}).way, CreatePrediction::Way::kCreates);

  const OpenPrediction old_file = folder.open_read("BRAXEL.CNF");
  const DistinctFiles reading{&old_file.id, "BRAXEL.CNF", "BRAXEL.XLT"};
  EXPECT_EQ(folder.predict_create("NEW.CNF", reading).way, CreatePrediction::Way::kCreates);
  const CreatePrediction same = folder.predict_create("braxel.cnf", reading);
  EXPECT_EQ(same.way, CreatePrediction::Way::kRefused);
  EXPECT_EQ(same.failure, code::kAccessDenied);
  EXPECT_EQ(same.reason, "another name of BRAXEL.CNF");
  const CreatePrediction table = folder.predict_create("Braxel.Xlt", reading);
  EXPECT_EQ(table.way, CreatePrediction::Way::kRefused);
  EXPECT_EQ(table.failure, code::kAccessDenied);
  // The run's create refuses the same names.
  FileSystem& files = folder.run_files();
  const OpenResult read = files.open_read("BRAXEL.CNF");
  EXPECT_EQ(files.create("braxel.cnf", {read.handle, "BRAXEL.XLT"}).failure, code::kAccessDenied);
  EXPECT_EQ(files.create("braxel.xlt", {read.handle, "BRAXEL.XLT"}).failure, code::kAccessDenied);
}

TEST(MemoryFolder, TheCreateReplacesAChosenNewFileAndMarksItMade) {
  MemoryFolder folder;
  FileSystem& files = folder.run_files();
  folder.put("new.cnf", Bytes(10, 7));
  const OpenResult made = files.create("NEW.CNF", {});
  ASSERT_EQ(made.failure, code::kNone);
  EXPECT_TRUE(folder.find("NEW.CNF")->made);
  EXPECT_TRUE(folder.find("NEW.CNF")->bytes().empty());
  const Bytes record(3072, 0x41);
  EXPECT_EQ(files.write(made.handle, record).count, 3072U);
  EXPECT_EQ(files.close(made.handle), code::kNone);
  EXPECT_EQ(folder.find("NEW.CNF")->bytes(), record);
}

// What a run made is no chosen file: the folder looked at again holds only
// what was chosen, and the chosen files are as they were.
TEST(MemoryFolder, WhatARunMadeIsNoChosenFile) {
  MemoryFolder folder;
  FileSystem& files = folder.run_files();
  folder.put("BRAXEL.CNF", Bytes{1, 2});
  const OpenResult made = files.create("NEW.CNF", {});
  EXPECT_EQ(files.write(made.handle, Bytes{4, 4}).count, 2U);
  // A file opened for reading takes no write.
  const OpenResult old_file = files.open_read("BRAXEL.CNF");
  EXPECT_EQ(files.write(old_file.handle, Bytes{5}).failure, code::kAccessDenied);
  EXPECT_EQ(folder.find("NEW.CNF")->bytes(), (Bytes{4, 4}));
  EXPECT_EQ(folder.find("BRAXEL.CNF")->bytes(), (Bytes{1, 2}));
  EXPECT_EQ(folder.facts("NEW.CNF").kind, FileKind::kMissing);
  EXPECT_EQ(folder.open_read("NEW.CNF").way, OpenPrediction::Way::kFailed);
  EXPECT_EQ(folder.predict_create("NEW.CNF", {}).way, CreatePrediction::Way::kCreates);
}

TEST(MemoryFolder, TheCreateRefusesAFileTheRunReads) {
  MemoryFolder folder;
  FileSystem& files = folder.run_files();
  folder.put("BRAXEL.CNF", Bytes{1});
  const OpenResult old_file = files.open_read("BRAXEL.CNF");
  EXPECT_EQ(files.create("braxel.cnf", {old_file.handle, ""}).failure, code::kAccessDenied);
  EXPECT_EQ(files.create("braxel.xlt", {-1, "BRAXEL.XLT"}).failure, code::kAccessDenied);
  EXPECT_EQ(folder.find("BRAXEL.CNF")->bytes(), Bytes{1});
}

}  // namespace
}  // namespace cnfconv::platform
