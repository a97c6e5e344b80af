// The page's folder: the chosen files, matched by name as MS-DOS matched
// them, and the new file, kept apart from what was chosen.  The run opens
// and creates its files through run_files(); cnfcheck looks at the chosen
// files through the Folder.

#include "platform/memory/memory_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cnfconv::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MemoryFolder, NamesMatchWithoutRegardToCase) {
  MemoryFolder folder;
  FileSystem& files = folder;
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
  EXPECT_EQ(folder.open_read("BRAXEL.XLT").failure, code::kFileNotFound);
  EXPECT_EQ(folder.facts("BRAXEL.XLT").kind, FileKind::kMissing);
  const OpenPrediction looked = folder.foresee_open("BRAXEL.XLT");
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

  OpenPrediction opened = folder.foresee_open("Braxel.Xlt");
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

  const OpenPrediction old_file = folder.foresee_open("BRAXEL.CNF");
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
  FileSystem& files = folder;
  const OpenResult read = files.open_read("BRAXEL.CNF");
  EXPECT_EQ(files.create("braxel.cnf", {read.handle, "BRAXEL.XLT"}).failure, code::kAccessDenied);
  EXPECT_EQ(files.create("braxel.xlt", {read.handle, "BRAXEL.XLT"}).failure, code::kAccessDenied);
}

TEST(MemoryFolder, TheCreateReplacesAChosenNewFileAndMarksItMade) {
  MemoryFolder folder;
  FileSystem& files = folder;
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
  FileSystem& files = folder;
  folder.put("BRAXEL.CNF", Bytes{1, 2});
  const OpenResult made = files.create("NEW.CNF", {});
  EXPECT_EQ(files.write(made.handle, Bytes{4, 4}).count, 2U);
  // A file opened for reading takes no write.
  const OpenResult old_file = files.open_read("BRAXEL.CNF");
  EXPECT_EQ(files.write(old_file.handle, Bytes{5}).failure, code::kAccessDenied);
  EXPECT_EQ(folder.find("NEW.CNF")->bytes(), (Bytes{4, 4}));
  EXPECT_EQ(folder.find("BRAXEL.CNF")->bytes(), (Bytes{1, 2}));
  EXPECT_EQ(folder.facts("NEW.CNF").kind, FileKind::kMissing);
  EXPECT_EQ(folder.foresee_open("NEW.CNF").way, OpenPrediction::Way::kFailed);
  EXPECT_EQ(folder.predict_create("NEW.CNF", {}).way, CreatePrediction::Way::kCreates);
}

TEST(MemoryFolder, TheCreateRefusesAFileTheRunReads) {
  MemoryFolder folder;
  FileSystem& files = folder;
  folder.put("BRAXEL.CNF", Bytes{1});
  const OpenResult old_file = files.open_read("BRAXEL.CNF");
  EXPECT_EQ(files.create("braxel.cnf", {old_file.handle, ""}).failure, code::kAccessDenied);
  EXPECT_EQ(files.create("braxel.xlt", {-1, "BRAXEL.XLT"}).failure, code::kAccessDenied);
  EXPECT_EQ(folder.find("BRAXEL.CNF")->bytes(), Bytes{1});
}

// The changes cnfupgrade makes, on the files in memory: a made file never
// takes a name in use, a rename goes over a file only when told, a file
// has one name only, and a removal takes the file it names only while the
// name is still that file's.
TEST(MemoryFolder, TheChangesOfAnUpgrade) {
  MemoryFolder folder;
  folder.put("braxel.cnf", Bytes{1, 2}, 1000);
  const ReadFile none;
  EXPECT_EQ(folder.make_file("BRAXEL.CNF", none).change.failure, Change::Failure::kExists);
  const MadeFile made = folder.make_file("BRAXEL.$$$", none);
  ASSERT_TRUE(made.change.done());
  EXPECT_EQ(folder.facts("BRAXEL.$$$").id, made.id);
  EXPECT_EQ(folder.write_made(made.handle, Bytes{7, 7, 7}).count, 3U);
  EXPECT_TRUE(folder.sync_made(made.handle).done());
  EXPECT_TRUE(folder.close_made(made.handle).done());
  EXPECT_EQ(folder.write_made(made.handle, Bytes{8}).failure, code::kAccessDenied);
  const FileId old_id = folder.facts("BRAXEL.CNF").id;
  EXPECT_EQ(folder.link({"BRAXEL.CNF", old_id}, "BRAXEL.OLD").failure,
            Change::Failure::kNoHardLinks);
  EXPECT_EQ(folder.facts("BRAXEL.OLD").kind, FileKind::kMissing);

  EXPECT_EQ(folder.rename({"BRAXEL.$$$", made.id}, "BRAXEL.CNF").failure, Change::Failure::kExists);
  EXPECT_EQ(folder.rename({"NO.SUCH", made.id}, "X").failure, Change::Failure::kFailed);
  // Each name must still be the file it was.
  EXPECT_EQ(folder.replace({"BRAXEL.$$$", old_id}, {"BRAXEL.CNF", old_id}).failure,
            Change::Failure::kChanged);
  EXPECT_EQ(folder.replace({"BRAXEL.$$$", made.id}, {"BRAXEL.CNF", made.id}).failure,
            Change::Failure::kChanged);
  ASSERT_TRUE(folder.replace({"BRAXEL.$$$", made.id}, {"BRAXEL.CNF", old_id}).done());
  // Onto the file it replaces, the name stays as that one had it.
  ASSERT_EQ(folder.files().size(), 1U);
  EXPECT_EQ(folder.files()[0].name, "braxel.cnf");
  EXPECT_EQ(folder.files()[0].bytes(), (Bytes{7, 7, 7}));
  EXPECT_EQ(folder.files()[0].modified, 0);
  EXPECT_EQ(folder.facts("BRAXEL.CNF").id, made.id);
  EXPECT_EQ(folder.facts("BRAXEL.$$$").kind, FileKind::kMissing);

  EXPECT_FALSE(folder.remove({"BRAXEL.CNF", old_id}).done());
  EXPECT_TRUE(folder.remove({"BRAXEL.CNF", made.id}).done());
  EXPECT_TRUE(folder.files().empty());
  EXPECT_FALSE(folder.remove({"BRAXEL.CNF", made.id}).done());
}

// A file of the folder on disk, as the page's mirror reaches it: what it
// was asked to do, and the one change it refuses, as a folder the browser
// may not change would.
class RecordingMirror final : public FolderMirror {
 public:
  explicit RecordingMirror(std::string refuse = "") : refuse_(std::move(refuse)) {}
  Change make_file(std::string_view name) override { return note(cat("make ", name)); }
  Change write(std::string_view name, std::span<const std::uint8_t> bytes) override {
    return note(cat("write ", name, " ", std::to_string(bytes.size())));
  }
  Change close(std::string_view name) override { return note(cat("close ", name)); }
  Change rename(std::string_view from, std::string_view to, bool replace) override {
    return note(cat(replace ? "replace " : "rename ", from, " ", to));
  }
  Change remove(std::string_view name) override { return note(cat("remove ", name)); }
  std::vector<std::string> calls;

 private:
  static std::string cat(std::string_view a, std::string_view b, std::string_view c = "",
                         std::string_view d = "") {
    return std::string(a) + std::string(b) + std::string(c) + std::string(d);
  }
  Change note(const std::string& call) {
    calls.push_back(call);
    if (!refuse_.empty() && call.starts_with(refuse_)) {
      return {Change::Failure::kFailed, "not allowed", code::kAccessDenied};
    }
    return {};
  }
  std::string refuse_;
};

TEST(MemoryFolder, EachChangeIsMadeOnTheMirrorFirst) {
  MemoryFolder folder;
  RecordingMirror mirror;
  folder.put("braxel.cnf", Bytes{1});
  folder.mirror_to(&mirror);
  const MadeFile made = folder.make_file("BRAXEL.$$$", ReadFile());
  const FileId cnf = folder.facts("BRAXEL.CNF").id;
  EXPECT_EQ(folder.write_made(made.handle, Bytes{2, 2}).count, 2U);
  EXPECT_TRUE(folder.close_made(made.handle).done());
  EXPECT_TRUE(folder.rename({"BRAXEL.$$$", made.id}, "BRAXEL.OLD").done());
  EXPECT_TRUE(folder.replace({"BRAXEL.OLD", made.id}, {"BRAXEL.CNF", cnf}).done());
  EXPECT_TRUE(folder.remove({"BRAXEL.CNF", made.id}).done());
  EXPECT_EQ(mirror.calls,
            (std::vector<std::string>{"make BRAXEL.$$$", "write BRAXEL.$$$ 2", "close BRAXEL.$$$",
                                      "rename BRAXEL.$$$ BRAXEL.OLD",
                                      "replace BRAXEL.OLD braxel.cnf", "remove braxel.cnf"}));
  // Reading asks nothing of the mirror.
  mirror.calls.clear();
  folder.put("BRAXEL.XLT", Bytes{'1'});
  (void)folder.foresee_open("BRAXEL.XLT");
  (void)folder.facts("BRAXEL.XLT");
  EXPECT_TRUE(mirror.calls.empty());
}

TEST(MemoryFolder, AChangeTheMirrorRefusesIsNotMadeInMemory) {
  for (const std::string refused : {"make", "write", "close", "rename", "replace", "remove"}) {
    SCOPED_TRACE(refused);
    MemoryFolder folder;
    RecordingMirror mirror(refused);
    folder.put("BRAXEL.CNF", Bytes{1});
    folder.put("BRAXEL.XLT", Bytes{3});
    folder.mirror_to(&mirror);
    const MadeFile made = folder.make_file("BRAXEL.$$$", ReadFile());
    if (refused == "make") {
      EXPECT_FALSE(made.change.done());
      EXPECT_EQ(made.change.problem, "not allowed");
      EXPECT_EQ(folder.facts("BRAXEL.$$$").kind, FileKind::kMissing);
      continue;
    }
    const TransferResult written = folder.write_made(made.handle, Bytes{2});
    EXPECT_EQ(written.count == 1, refused != "write");
    EXPECT_EQ(folder.close_made(made.handle).done(), refused != "close");
    EXPECT_EQ(folder.rename({"BRAXEL.$$$", made.id}, "BRAXEL.NEW").done(), refused != "rename");
    const bool replaced = folder
                              .replace({"BRAXEL.XLT", folder.facts("BRAXEL.XLT").id},
                                       {"BRAXEL.CNF", folder.facts("BRAXEL.CNF").id})
                              .done();
    EXPECT_EQ(replaced, refused != "replace");
    EXPECT_EQ(folder.find("BRAXEL.XLT") == nullptr, replaced);
    EXPECT_EQ(folder.find("BRAXEL.CNF")->bytes(), replaced ? Bytes{3} : Bytes{1});
    const FileId cnf = folder.facts("BRAXEL.CNF").id;
    EXPECT_EQ(folder.remove({"BRAXEL.CNF", cnf}).done(), refused != "remove");
    EXPECT_EQ(folder.find("BRAXEL.CNF") != nullptr, refused == "remove");
  }
}

}  // namespace
}  // namespace cnfconv::platform
