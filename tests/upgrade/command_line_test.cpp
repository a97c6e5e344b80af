// cnfupgrade's command line as GNU tools have theirs, its exit statuses,
// its quiet and recursive forms, and a write error on standard output.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "scratch.h"

namespace cnfconv::check::testing {
namespace {

namespace fs = std::filesystem;

const std::string kUpgrade = CNFUPGRADE_PROGRAM;

Ran upgrade(std::vector<std::string> args, const fs::path& folder = ".") {
  args.insert(args.begin(), kUpgrade);
  RunSettings settings;
  settings.folder = folder;
  return run_program(args, settings);
}

TEST(UpgradeCommandLine, HelpAndVersion) {
  const Ran help = upgrade({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: cnfupgrade [OPTION]... [FOLDER]...\n")) << help.out;
  for (const char* option :
       {"  -n, --dry-run ", "      --undo ", "  -r, --recursive ", "  -j, --jobs=N ",
        "  -q, --quiet ", "      --json ", "      --diff "}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const Ran version = upgrade({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("cnfupgrade (cnfconv) " CNFCONV_VERSION "\n")) << version.out;
  EXPECT_EQ(upgrade({"--vers"}).out, version.out);
}

TEST(UpgradeCommandLine, AWrongCommandLineIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--x"}, "unrecognized option '--x'"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"--j"}, "option '--j' is ambiguous; possibilities: '--jobs' '--json'"},
      {{"--d"}, "option '--d' is ambiguous; possibilities: '--dry-run' '--diff'"},
      // An undo converts nothing, so it has no account to give.
      {{"--diff", "--undo"}, "options '--diff' and '--undo' are incompatible"},
      {{"--undo", ".", "--dif"}, "options '--diff' and '--undo' are incompatible"},
      {{"--json=yes"}, "option '--json' doesn't allow an argument"},
      {{"--jobs"}, "option '--jobs' requires an argument"},
      {{"-j"}, "option requires an argument -- 'j'"},
      {{"-j", "0"}, "invalid number of jobs: '0'"},
      {{"--jobs=many"}, "invalid number of jobs: 'many'"},
      {{"-j", "4x"}, "invalid number of jobs: '4x'"},
      {{"--lock-wait=soon"}, "invalid number of seconds: 'soon'"},
      {{"--lock-wait=1s"}, "invalid number of seconds: '1s'"},
      // What is echoed reaches no terminal as a control.
      {{"--\x1b]0;title\x07"}, "unrecognized option '--'$'\\033'']0;title'$'\\a'"},
      {{"-\x1b"}, "invalid option -- $'\\033'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Ran ran = upgrade(c.args);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err,
              "cnfupgrade: " + c.message + "\nTry 'cnfupgrade --help' for more information.\n");
  }
}

class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Layout* l : {&good_, &bad_, &below_}) {
      fs::create_directories(l->folder());
    }
    good_.sample("3.1");
    bad_.write("BRAXEL.CNF", "too short");
    below_.sample("2.3");
  }
  Scratch scratch_;
  Layout good_{scratch_.path() / "good"};
  Layout bad_{scratch_.path() / "bad"};
  Layout below_{scratch_.path() / "deep" / "er" / "-site"};
};

TEST_F(Folders, ExitStatuses) {
  EXPECT_EQ(upgrade({"--", good_.folder().string()}).status, 0);
  EXPECT_EQ(upgrade({"--", good_.folder().string()}).status, 0);  // already: success too
  const Ran some = upgrade({"--", good_.folder().string(), bad_.folder().string()});
  EXPECT_EQ(some.status, 1) << some.out;
  const Ran missing = upgrade({"--", (scratch_.path() / "missing").string()});
  EXPECT_EQ(missing.status, 2) << missing.out;
  EXPECT_NE(missing.out.find("cannot be looked at: No such file or directory"), std::string::npos)
      << missing.out;
}

// A folder that cannot be looked at is trouble (2) wherever it stands,
// named or below -r, and counts among the failed.
TEST_F(Folders, AFolderThatCannotBeLookedAtIsTroubleAndCountsAsFailed) {
  const std::string missing = (scratch_.path() / "missing").string();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-r", "--", missing},
        std::vector<std::string>{"--", missing, good_.folder().string()}}) {
    const Ran ran = upgrade(args);
    EXPECT_EQ(ran.status, 2) << ran.out;
    EXPECT_TRUE(ran.out.starts_with(missing + ": cannot be looked at: No such file or directory\n"))
        << ran.out;
    EXPECT_TRUE(ran.out.ends_with(args.front() == "-r"
                                      ? "1 folder: 0 upgraded, 0 already, 0 skipped, 1 failed\n"
                                      : "2 folders: 1 upgraded, 0 already, 0 skipped, 1 failed\n"))
        << ran.out;
  }
}

// -r tells a folder whose record has a lower-case name, with the hint, and
// goes through a level's folders in the order of their names' bytes.
TEST_F(Folders, RecursiveTellsALowerCaseRecordAndKeepsTheOrderOfNames) {
  const Layout lower(scratch_.path() / "tree" / "b");
  fs::create_directories(lower.folder());
  lower.write("braxel.cnf", "whatever");
  for (const char* name : {"C", "a", "B"}) {
    const Layout site(scratch_.path() / "tree" / name);
    fs::create_directories(site.folder());
    site.sample("3.1");
  }
  const std::string tree = (scratch_.path() / "tree").string();
  const Ran ran = upgrade({"-r", "--", tree});
  EXPECT_EQ(ran.status, 1);
  const std::string upgraded =
      ": upgraded from release 3.0 - 3.1 (key 2); the old record is "
      "BRAXEL.OLD\n";
  EXPECT_EQ(ran.out, tree + "/B" + upgraded + tree + "/C" + upgraded + tree + "/a" + upgraded +
                         tree +
                         "/b: skipped: no BRAXEL.CNF (there is a braxel.cnf: rename it to upper "
                         "case)\n4 folders: 3 upgraded, 0 already, 1 skipped, 0 failed\n");
}

// A BRAXEL.OLD that is a symbolic link, even to BRAXEL.CNF, is no second
// name of the record: the replace would leave the link to the new one.
TEST_F(Folders, ABackupThatIsASymbolicLinkIsNoBackup) {
  fs::create_symlink("BRAXEL.CNF", good_ / "BRAXEL.OLD");
  const Ran ran = upgrade({"--", good_.folder().string()});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, good_.folder().string() +
                         ": skipped: BRAXEL.OLD exists: compare it with BRAXEL.CNF, keep it "
                         "under another name or remove it, and run again\n"
                         "1 folder: 0 upgraded, 0 already, 1 skipped, 0 failed\n");
  EXPECT_TRUE(fs::is_symlink(good_ / "BRAXEL.OLD"));
}

TEST_F(Folders, QuietTellsOnlyOfFoldersSkippedOrFailed) {
  const Ran quiet = upgrade({"-q", "--", good_.folder().string(), bad_.folder().string()});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, bad_.folder().string() +
                           ": skipped: BRAXEL.CNF is 9 bytes: neither release 2.x (1368) "
                           "nor 3.x (2048)\n");
}

TEST_F(Folders, TheCurrentFolderWhenNoneIsNamed) {
  const Ran here = upgrade({}, good_.folder());
  EXPECT_EQ(here.status, 0);
  EXPECT_EQ(here.out,
            ".: upgraded from release 3.0 - 3.1 (key 2); the old record is BRAXEL.OLD\n"
            "1 folder: 1 upgraded, 0 already, 0 skipped, 0 failed\n");
}

// Every folder below that holds a BRAXEL.CNF, a name that begins with -
// included; a link to a folder is not followed.
TEST_F(Folders, RecursiveFindsEveryFolderAndFollowsNoLink) {
  fs::create_directory_symlink(good_.folder(), scratch_.path() / "deep" / "link");
  const Ran ran = upgrade({"-r", "--", (scratch_.path() / "deep").string()});
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_EQ(ran.out, (scratch_.path() / "deep" / "er" / "-site").string() +
                         ": upgraded from release 2.0 - 2.3 (key 1); the old record is "
                         "BRAXEL.OLD\n1 folder: 1 upgraded, 0 already, 0 skipped, 0 failed\n");
  EXPECT_FALSE(fs::exists(good_ / "BRAXEL.OLD"));
}

// The new record keeps the old one's mode, and its owner where the system
// lets the program give a file away (as root).
TEST_F(Folders, TheNewRecordKeepsTheModeAndOwnerOfTheOld) {
  good_.mode("BRAXEL.CNF", 0640);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((good_ / "BRAXEL.CNF").c_str(), 65534, 65534), 0);
  }
  struct stat old_record {};
  ASSERT_EQ(::stat((good_ / "BRAXEL.CNF").c_str(), &old_record), 0);
  ASSERT_EQ(upgrade({"--", good_.folder().string()}).status, 0);
  struct stat new_record {};
  ASSERT_EQ(::stat((good_ / "BRAXEL.CNF").c_str(), &new_record), 0);
  EXPECT_NE(new_record.st_ino, old_record.st_ino);
  EXPECT_EQ(new_record.st_mode & 07777U, 0640U);
  if (root) {
    EXPECT_EQ(new_record.st_uid, 65534U);
    EXPECT_EQ(new_record.st_gid, 65534U);
  }
}

TEST_F(Folders, AWriteErrorOnStandardOutputIsToldAndFails) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full here";
  }
  const std::string command = "'" + kUpgrade + "' -- '" + good_.folder().string() +
                              "' >/dev/full 2>'" + (scratch_.path() / "err").string() + "'";
  const int status = ::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  std::ifstream err(scratch_.path() / "err");
  std::string line;
  std::getline(err, line);
  EXPECT_EQ(line, "cnfupgrade: write error: No space left on device");
}

}  // namespace
}  // namespace cnfconv::check::testing
