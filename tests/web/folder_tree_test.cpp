// A tree of folders given to the page: each folder with a BRAXEL.CNF
// upgraded by cnfupgrade's own steps, in memory, and told in cnfupgrade's
// words; the folder on disk changed only through the mirror.

#include "programs/page/folder_tree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace cnfconv::platform {
namespace {

const std::string kBackupTaken =
    "skipped: BRAXEL.OLD exists: compare it with BRAXEL.CNF, keep it under another name or "
    "remove it, and run again";

using Bytes = std::vector<std::uint8_t>;
using upgrade::Action;

Bytes load(const std::string& name) {
  std::ifstream in(std::string(CNFCONV_SAMPLES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, Bytes> files_of(FolderTree& tree, const std::string& folder) {
  std::map<std::string, Bytes> files;
  for (const MemoryFile& file : tree.folder(folder)->files()) {
    files[file.name] = file.bytes();
  }
  return files;
}

TEST(FolderTree, OnlyTheNamesAnUpgradeReadsOrChanges) {
  for (const char* name : {"BRAXEL.CNF", "braxel.xlt", "BRAXEL.OLD", "BRAXEL.$$$", "braxel.$$o"}) {
    EXPECT_TRUE(FolderTree::wanted(name)) << name;
  }
  for (const char* name : {"NEW.CNF", "BRAXEL.CNF.2", "BRAXEL.CN", "notes.txt", "BRAXEL.OLD "}) {
    EXPECT_FALSE(FolderTree::wanted(name)) << name;
  }
}

// The folders of the README's cnfupgrade example, and more: the sample of
// each release, one already upgraded, one with a wrong table entry, one
// whose BRAXEL.OLD is taken, and one that holds no BRAXEL.CNF.
TEST(FolderTree, EachFolderAsCnfupgradeUpgradesIt) {
  Bytes broken = load("2.3/BRAXEL.XLT");
  const std::string line133 = "\r\n130\r\n";
  const auto at = std::search(broken.begin(), broken.end(), line133.begin(), line133.end());
  ASSERT_NE(at, broken.end());
  *(at + 4) = 'O';  // 130 -> 13O, on line 133

  FolderTree tree;
  tree.put("sites/a b/BRAXEL.CNF", load("2.3/BRAXEL.CNF"), 1000);
  tree.put("sites/a b/BRAXEL.XLT", load("2.3/BRAXEL.XLT"), 2000);
  tree.put("sites/deep/er/braxel.cnf", load("3.1/BRAXEL.CNF"), 3000);
  tree.put("sites/done/BRAXEL.CNF", load("2.3/expected-NEW.CNF"), 4000);
  tree.put("sites/done/BRAXEL.OLD", load("2.3/BRAXEL.CNF"), 5000);
  tree.put("sites/broken/BRAXEL.CNF", load("2.3/BRAXEL.CNF"), 0);
  tree.put("sites/broken/BRAXEL.XLT", broken, 0);
  tree.put("sites/taken/BRAXEL.CNF", load("3.1/BRAXEL.CNF"), 0);
  tree.put("sites/taken/BRAXEL.OLD", Bytes{1, 2, 3}, 0);
  tree.put("sites/no record/BRAXEL.XLT", load("2.3/BRAXEL.XLT"), 0);
  EXPECT_EQ(tree.braxel_folders(),
            (std::vector<std::string>{"sites/a b", "sites/broken", "sites/deep/er", "sites/done",
                                      "sites/taken"}));

  const upgrade::Task task;
  std::vector<std::string> told;
  for (const std::string& path : tree.braxel_folders()) {
    told.push_back(FolderTree::outcome_text(path, tree.upgrade(path, task, nullptr), task));
  }
  const std::string broken_told =
      "failed: Runtime error 106 at 0003:0001. (status 106); BRAXEL.XLT:133:1: '13O' is not a "
      "number";
  EXPECT_EQ(told, (std::vector<std::string>{
                      "upgraded from release 2.0 - 2.3 (key 1); the old record is BRAXEL.OLD",
                      broken_told,
                      "upgraded from release 3.0 - 3.1 (key 2); the old record is BRAXEL.OLD",
                      "already release 3.1a",
                      kBackupTaken,
                  }));
  EXPECT_EQ(files_of(tree, "sites/a b"),
            (std::map<std::string, Bytes>{{"BRAXEL.CNF", load("2.3/expected-NEW.CNF")},
                                          {"BRAXEL.OLD", load("2.3/BRAXEL.CNF")},
                                          {"BRAXEL.XLT", load("2.3/BRAXEL.XLT")}}));
  // The new record takes the old one's name as it stood, and the table
  // keeps its time.
  EXPECT_EQ(files_of(tree, "sites/deep/er"),
            (std::map<std::string, Bytes>{{"braxel.cnf", load("3.1/expected-NEW.CNF")},
                                          {"BRAXEL.OLD", load("3.1/BRAXEL.CNF")}}));
  for (const MemoryFile& file : tree.folder("sites/a b")->files()) {
    EXPECT_EQ(file.modified, file.name == "BRAXEL.XLT" ? 2000 : 0) << file.name;
  }
  for (const char* unchanged : {"sites/done", "sites/broken", "sites/taken"}) {
    EXPECT_EQ(tree.folder(unchanged)->files().size(), 2U) << unchanged;
  }
  EXPECT_EQ(files_of(tree, "sites/taken").at("BRAXEL.OLD"), (Bytes{1, 2, 3}));

  EXPECT_EQ(tree.report(),
            "'sites/a b': upgraded from release 2.0 - 2.3 (key 1); the old record is BRAXEL.OLD\r\n"
            "sites/broken: failed: Runtime error 106 at 0003:0001. (status 106); "
            "BRAXEL.XLT:133:1: '13O' is not a number\r\n"
            "sites/deep/er: upgraded from release 3.0 - 3.1 (key 2); the old record is "
            "BRAXEL.OLD\r\n"
            "sites/done: already release 3.1a\r\n"
            "sites/taken: skipped: BRAXEL.OLD exists: compare it with BRAXEL.CNF, keep it under "
            "another name or remove it, and run again\r\n"
            "5 folders: 2 upgraded, 1 already, 1 skipped, 1 failed\r\n");

  // A second time, nothing more is done.
  for (const std::string& path : tree.braxel_folders()) {
    const upgrade::FolderOutcome again = tree.upgrade(path, task, nullptr);
    EXPECT_NE(again.action, Action::kUpgraded) << path;
  }
  EXPECT_EQ(files_of(tree, "sites/a b").at("BRAXEL.OLD"), load("2.3/BRAXEL.CNF"));
}

TEST(FolderTree, ADryRunChangesNothing) {
  FolderTree tree;
  tree.put("t/BRAXEL.CNF", load("3.1/BRAXEL.CNF"), 0);
  const upgrade::Task dry{false, true};
  const upgrade::FolderOutcome outcome = tree.upgrade("t", dry, nullptr);
  EXPECT_EQ(FolderTree::outcome_text("t", outcome, dry),
            "would be upgraded from release 3.0 - 3.1 (key 2); the old record would be kept as "
            "BRAXEL.OLD");
  EXPECT_EQ(files_of(tree, "t"),
            (std::map<std::string, Bytes>{{"BRAXEL.CNF", load("3.1/BRAXEL.CNF")}}));
  EXPECT_EQ(tree.report(),
            "t: would be upgraded from release 3.0 - 3.1 (key 2); the old record would be kept "
            "as BRAXEL.OLD\r\n"
            "1 folder (dry run: nothing changed): 1 would be upgraded, 0 already, 0 skipped, 0 "
            "would fail\r\n");
}

// Two files whose names are one to MS-DOS: the folder is left alone, and
// the page keeps both as they are.
TEST(FolderTree, TwoNamesThatAreOneToMsDos) {
  FolderTree tree;
  tree.put("t/BRAXEL.CNF", load("3.1/BRAXEL.CNF"), 0);
  tree.put("t/braxel.cnf", load("3.1/BRAXEL.CNF"), 0);
  EXPECT_FALSE(tree.whole("t"));
  const upgrade::FolderOutcome outcome = tree.upgrade("t", {}, nullptr);
  EXPECT_EQ(outcome.action, Action::kSkipped);
  EXPECT_EQ(FolderTree::outcome_text("t", outcome, {}),
            "skipped: BRAXEL.CNF and braxel.cnf are one name to MS-DOS");
  tree.put("u/BRAXEL.CNF", load("3.1/BRAXEL.CNF"), 0);
  EXPECT_TRUE(tree.whole("u"));
}

// The folder itself, through the mirror, gets cnfupgrade's steps on a
// disk that gives a file one name: the new record made under a name of its
// own, a copy of the old record named BRAXEL.OLD (never over another),
// then the new record renamed over BRAXEL.CNF.
class StepsMirror final : public FolderMirror {
 public:
  explicit StepsMirror(std::string refuse = "") : refuse_(std::move(refuse)) {}
  Change make_file(std::string_view name) override { return note("make", name); }
  Change write(std::string_view name, std::span<const std::uint8_t> /*bytes*/) override {
    return note("write", name);
  }
  Change close(std::string_view name) override { return note("close", name); }
  Change rename(std::string_view from, std::string_view to, bool replace) override {
    return note(replace ? "replace" : "rename", std::string(from) + " " + std::string(to));
  }
  Change remove(std::string_view name) override { return note("remove", name); }
  std::vector<std::string> steps;

 private:
  Change note(std::string_view what, std::string_view name) {
    steps.push_back(std::string(what) + " " + std::string(name));
    if (!refuse_.empty() && steps.back().starts_with(refuse_)) {
      return {Change::Failure::kExists, "File exists", code::kAccessDenied};
    }
    return {};
  }
  std::string refuse_;
};

TEST(FolderTree, InPlaceTheStepsOfCnfupgrade) {
  FolderTree tree;
  tree.put("t/BRAXEL.CNF", load("3.1/BRAXEL.CNF"), 0);
  StepsMirror mirror;
  const upgrade::FolderOutcome outcome = tree.upgrade("t", {}, &mirror);
  EXPECT_EQ(outcome.action, Action::kUpgraded) << outcome.reason;
  EXPECT_EQ(mirror.steps, (std::vector<std::string>{
                              "make BRAXEL.$$$", "write BRAXEL.$$$", "close BRAXEL.$$$",
                              "make BRAXEL.$$O", "write BRAXEL.$$O", "close BRAXEL.$$O",
                              "rename BRAXEL.$$O BRAXEL.OLD", "replace BRAXEL.$$$ BRAXEL.CNF"}));
}

// A BRAXEL.OLD that appeared on the disk since the page read the folder is
// never overwritten: the folder is skipped, and what the upgrade made there
// goes again.
TEST(FolderTree, InPlaceABackupThatAppearedMeanwhile) {
  FolderTree tree;
  tree.put("t/BRAXEL.CNF", load("3.1/BRAXEL.CNF"), 0);
  StepsMirror mirror("rename BRAXEL.$$O BRAXEL.OLD");
  const upgrade::FolderOutcome outcome = tree.upgrade("t", {}, &mirror);
  EXPECT_EQ(FolderTree::outcome_text("t", outcome, {}),
            "skipped: BRAXEL.OLD exists: compare it with BRAXEL.CNF, keep it under another name or "
            "remove it, and run again");
  EXPECT_EQ(std::vector<std::string>(mirror.steps.end() - 3, mirror.steps.end()),
            (std::vector<std::string>{"rename BRAXEL.$$O BRAXEL.OLD", "remove BRAXEL.$$$",
                                      "remove BRAXEL.$$O"}));
  EXPECT_EQ(files_of(tree, "t"),
            (std::map<std::string, Bytes>{{"BRAXEL.CNF", load("3.1/BRAXEL.CNF")}}));
}

}  // namespace
}  // namespace cnfconv::platform
