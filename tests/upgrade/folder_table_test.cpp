// The built cnfupgrade on real folders of every state, all in one run:
// what each folder holds afterwards, byte for byte, and what the program
// says of it; a second run changes nothing; --undo gives the original
// bytes back; --dry-run changes nothing, down to the times.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/outcome_fields.h"
#include "folder_snapshot.h"
#include "run_program.h"
#include "scratch.h"
#include "support/json_fields_check.h"
#include "support/sample_changes.h"

namespace cnfconv::check::testing {
namespace {

namespace fs = std::filesystem;

// Drives the program from one table: states() describes each folder before and after a run, the
// fixture builds the folders from it, and the tests walk it again to check the result. Output in
// JSON goes through by_folder, which keys each line by folder name so that it can be matched to
// its state; files are compared through files_of or through a snapshot taken before the run. Each
// fixture test starts from freshly built folders, so none depends on another having run. Read-only
// and FAT folders need a set-up of their own and stand apart from the table.
const std::string kUpgrade = CNFUPGRADE_PROGRAM;
const fs::path kSamples = CNFCONV_SAMPLES_DIR;

// Every file of the folder and its bytes.
std::map<std::string, std::string> files_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // Reads one level only: a subdirectory appears under its name with a fixed text in place of
    // bytes, so an unexpected one still makes the comparison of two maps fail.
    files[entry.path().filename().string()] =
        entry.is_regular_file() ? file_bytes(entry.path()) : "<not a file>";
  }
  return files;
}

// Read before main() starts, in this order; kSamples has to stand above them, as constants of one
// file are initialised from top to bottom.
const std::string kOld23 = file_bytes(kSamples / "2.3/BRAXEL.CNF");
const std::string kTable23 = file_bytes(kSamples / "2.3/BRAXEL.XLT");
const std::string kNew23 = file_bytes(kSamples / "2.3/expected-NEW.CNF");
const std::string kOld31 = file_bytes(kSamples / "3.1/BRAXEL.CNF");
const std::string kNew31 = file_bytes(kSamples / "3.1/expected-NEW.CNF");

std::string broken_table() {
  std::istringstream lines(kTable23);
  std::string out;
  std::string line;
  for (int n = 1; std::getline(lines, line); ++n) {
    out += (n == 133 ? std::string("13O\r") : line) + "\n";
  }
  return out;
}

// Every field of a folder's JSON line but its name and dry_run, as the
// man page gives them.
std::string line_of(std::string_view action, std::string_view key, std::string_view release,
                    std::string_view status, std::string_view report, std::string_view reason,
                    std::string_view backup, std::string_view removed = "[]") {
  const auto text_or_null = [](std::string_view t) {
    return t == "null" ? nlohmann::json(nullptr) : nlohmann::json(std::string(t));
  };
  return nlohmann::json{
      {"action", text_or_null(action)},           {"key", text_or_null(key)},
      {"release", text_or_null(release)},         {"status", nlohmann::json::parse(status)},
      {"report", text_or_null(report)},           {"reason", text_or_null(reason)},
      {"backup", text_or_null(backup)},           {"warning", nullptr},
      {"removed", nlohmann::json::parse(removed)}}
      .dump();
}

const std::string kUpgraded1 =
    line_of("upgraded", "1", "2.0-2.3", "0", "null", "null", "BRAXEL.OLD");
const std::string kUpgraded2 =
    line_of("upgraded", "2", "3.0-3.1", "0", "null", "null", "BRAXEL.OLD");
const std::string kAlready = line_of("already", "null", "3.1a", "null", "null", "null", "null");
const std::string kAlreadyKept =
    line_of("already", "null", "3.1a", "null", "null", "null", "BRAXEL.OLD");
const std::string kUndone1 = line_of("undone", "1", "2.0-2.3", "0", "null", "null", "null");
const std::string kUndone2 = line_of("undone", "2", "3.0-3.1", "0", "null", "null", "null");
const std::string kNothingToUndo =
    line_of("already", "null", "null", "null", "null", "nothing to undo: no BRAXEL.OLD", "null");

struct State {
  std::string folder;  // its name, which may hold any byte
  std::map<std::string, std::string> files;
  std::string run;     // the line of the first run (and of the dry run)
  std::string second;  // the line of the second run; empty: as the first
  std::string undo;    // the line of --undo after the first run
  // The files after the run; the same as before when empty.
  std::map<std::string, std::string> after;
};

std::vector<State> states() {
  const std::string table = kTable23;
  const std::string skipped_old =
      line_of("skipped", "null", "null", "null", "null",
              "BRAXEL.OLD exists: compare it with BRAXEL.CNF, keep it under another name or "
              "remove it, and run again",
              "null");
  return {
      {"release-2.3",
       {{"BRAXEL.CNF", kOld23}, {"BRAXEL.XLT", table}},
       kUpgraded1,
       kAlreadyKept,
       kUndone1,
       {{"BRAXEL.CNF", kNew23}, {"BRAXEL.OLD", kOld23}, {"BRAXEL.XLT", table}}},
      {"release-3.1",
       {{"BRAXEL.CNF", kOld31}},
       kUpgraded2,
       kAlreadyKept,
       kUndone2,
       {{"BRAXEL.CNF", kNew31}, {"BRAXEL.OLD", kOld31}}},
      {"already 3.1a",
       {{"BRAXEL.CNF", kNew31}},
       kAlready,
       "",
       line_of("skipped", "null", "null", "null", "null",
               "no BRAXEL.OLD: the old record is not kept here", "null"),
       {}},
      {"broken-table",
       {{"BRAXEL.CNF", kOld23}, {"BRAXEL.XLT", broken_table()}},
       line_of("failed", "1", "2.0-2.3", "106", "Runtime error 106 at 0003:0001.",
               "BRAXEL.XLT:133:1: '13O' is not a number", "null"),
       "",
       kNothingToUndo,
       {}},
      {"missing-table",
       {{"BRAXEL.CNF", kOld23}},
       line_of("failed", "1", "2.0-2.3", "1", "null", "BRAXEL.XLT is missing", "null"),
       "",
       kNothingToUndo,
       {}},
      {"lower-case-table",
       {{"BRAXEL.CNF", kOld23}, {"braxel.xlt", table}},
       line_of("failed", "1", "2.0-2.3", "1", "null",
               "BRAXEL.XLT is missing (there is a braxel.xlt: rename it to upper case)", "null"),
       "",
       kNothingToUndo,
       {}},
      {"odd-size",
       {{"BRAXEL.CNF", kOld23.substr(0, 1000)}},
       line_of("skipped", "null", "null", "null", "null",
               "BRAXEL.CNF is 1000 bytes: neither release 2.x (1368) nor 3.x (2048)", "null"),
       "",
       kNothingToUndo,
       {}},
      {"old-present",
       {{"BRAXEL.CNF", kOld31}, {"BRAXEL.OLD", "an old record of mine"}},
       skipped_old,
       "",
       line_of("skipped", "null", "null", "null", "null",
               "BRAXEL.OLD is 21 bytes: neither release 2.x (1368) nor 3.x (2048)", "null"),
       {}},
      {"new-record-left",
       {{"BRAXEL.CNF", kOld31}, {"BRAXEL.$$$", kNew31.substr(0, 512)}},
       line_of("upgraded", "2", "3.0-3.1", "0", "null", "null", "BRAXEL.OLD", R"(["BRAXEL.$$$"])"),
       kAlreadyKept,
       kUndone2,
       {{"BRAXEL.CNF", kNew31}, {"BRAXEL.OLD", kOld31}}},
      {"a-file-of-its-own-as-the-new-record",
       {{"BRAXEL.CNF", kOld31}, {"BRAXEL.$$$", "notes of mine"}},
       line_of("skipped", "null", "null", "null", "null",
               "BRAXEL.$$$ is in the way: not the new record nor its start, not a file "
               "cnfupgrade left; move it away",
               "null"),
       "",
       kNothingToUndo,
       {}},
      {"new-cnf-of-its-own",
       {{"BRAXEL.CNF", kOld31}, {"NEW.CNF", "data of its own"}},
       kUpgraded2,
       kAlreadyKept,
       kUndone2,
       {{"BRAXEL.CNF", kNew31}, {"BRAXEL.OLD", kOld31}, {"NEW.CNF", "data of its own"}}},
      {"lower-case",
       {{"braxel.cnf", kOld31}},
       line_of("skipped", "null", "null", "null", "null",
               "no BRAXEL.CNF (there is a braxel.cnf: rename it to upper case)", "null"),
       "",
       kNothingToUndo,
       {}},
      {"with a blank",
       {{"BRAXEL.CNF", kOld31}},
       kUpgraded2,
       kAlreadyKept,
       kUndone2,
       {{"BRAXEL.CNF", kNew31}, {"BRAXEL.OLD", kOld31}}},
      {"with a\nnewline",
       {{"BRAXEL.CNF", kOld23}, {"BRAXEL.XLT", table}},
       kUpgraded1,
       kAlreadyKept,
       kUndone1,
       {{"BRAXEL.CNF", kNew23}, {"BRAXEL.OLD", kOld23}, {"BRAXEL.XLT", table}}},
      {"not-utf8-\xff\xfe",
       {{"BRAXEL.CNF", kOld31}},
       kUpgraded2,
       kAlreadyKept,
       kUndone2,
       {{"BRAXEL.CNF", kNew31}, {"BRAXEL.OLD", kOld31}}},
  };
}

// The JSON lines by folder name; every line must be JSON, with the fields
// of cnfupgrade's table in its order (and those of --diff where `diff`).
using nlohmann::json;

// A text field, or "" for null.
std::string text(const json& value) { return value.is_string() ? value.get<std::string>() : ""; }

std::map<std::string, json> by_folder(const std::string& out, const fs::path& base,
                                      bool diff = false) {
  std::map<std::string, json> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_EQ(cnfconv::testing::json_field_faults(line, upgrade::kUpgradeFields, diff),
              std::vector<std::string>{})
        << line;
    const json value = json::parse(line, nullptr, false);
    EXPECT_FALSE(value.is_discarded()) << line;
    if (value.is_discarded()) {
      continue;
    }
    std::string name = text(value["folder"]);
    {
      // The exact bytes of the name, which may be no UTF-8.
      const std::string coded = text(value["folder_base64"]);
      std::string decoded;
      std::uint32_t bits = 0;
      int count = 0;
      for (const char c : coded) {
        const std::string digits =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const std::size_t at = digits.find(c);
        if (at == std::string::npos) {
          break;
        }
        bits = (bits << 6U) | static_cast<std::uint32_t>(at);
        count += 6;
        if (count >= 8) {
          count -= 8;
          decoded += static_cast<char>((bits >> static_cast<unsigned>(count)) & 0xFFU);
        }
      }
      name = decoded;
    }
    lines[fs::path(name).lexically_relative(base).string()] = value;
  }
  return lines;
}

class FolderTable : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const State& state : states()) {
      const fs::path folder = scratch_.path() / state.folder;
      fs::create_directory(folder);
      for (const auto& [name, bytes] : state.files) {
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before the program is started.
        std::ofstream(folder / name, std::ios::binary) << bytes;
      }
      names_.push_back(folder.string());
    }
  }

  Ran upgrade(const std::vector<std::string>& options) const {
    std::vector<std::string> argv{kUpgrade};
    argv.insert(argv.end(), options.begin(), options.end());
    // Ends the options, so that no folder name can be taken for one.
    argv.emplace_back("--");
    argv.insert(argv.end(), names_.begin(), names_.end());
    return run_program(argv, {});
  }

  void expect_upgraded(const std::map<std::string, json>& lines) const {
    for (const State& state : states()) {
      SCOPED_TRACE(state.folder);
      const fs::path folder = scratch_.path() / state.folder;
      EXPECT_EQ(files_of(folder), state.after.empty() ? state.files : state.after);
      expect_line(lines, state.folder, state.run, false);
    }
  }

  // The folder's line, field by field: its name, dry_run, and the rest as
  // `expected` has them.
  void expect_line(const std::map<std::string, json>& lines, const std::string& folder,
                   const std::string& expected, bool dry) const {
    ASSERT_TRUE(lines.contains(folder));
    json line = lines.at(folder);
    EXPECT_EQ(line["dry_run"], dry);
    // The name as given, as UTF-8: the bytes that are not become U+FFFD.
    const std::string utf8 = folder == "not-utf8-\xff\xfe" ? "not-utf8-\uFFFD\uFFFD" : folder;
    EXPECT_EQ(line["folder"], (scratch_.path() / utf8).string());
    line.erase("folder");
    line.erase("folder_base64");
    line.erase("dry_run");
    line.erase("changes");  // with --diff: see DiffTellsUnderEachUpgradedFolderWhatChanged
    EXPECT_EQ(line, json::parse(expected));
  }

  Scratch scratch_;
  // Full paths in the order of states(), which is also the order of the arguments; the text test
  // pairs names_[i] with output line i.
  std::vector<std::string> names_;
};

TEST_F(FolderTable, EveryStateThenASecondRunThatChangesNothing) {
  const Ran first = upgrade({"--json", "-j", "4"});
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_EQ(first.err, "");
  expect_upgraded(by_folder(first.out, scratch_.path()));

  const std::string before = snapshot(scratch_.path());
  const Ran second = upgrade({"--json"});
  EXPECT_EQ(second.status, 1) << second.err;
  EXPECT_EQ(snapshot(scratch_.path()), before);
  const std::map<std::string, json> lines = by_folder(second.out, scratch_.path());
  for (const State& state : states()) {
    SCOPED_TRACE(state.folder);
    expect_line(lines, state.folder, state.second.empty() ? state.run : state.second, false);
  }
}

TEST_F(FolderTable, UndoGivesBackTheOriginalBytes) {
  ASSERT_EQ(upgrade({}).status, 1);
  const Ran undone = upgrade({"--undo", "--json"});
  EXPECT_EQ(undone.status, 1) << undone.err;
  const std::map<std::string, json> lines = by_folder(undone.out, scratch_.path());
  for (const State& state : states()) {
    SCOPED_TRACE(state.folder);
    // What the run removed as its own stays removed; a file of the
    // user's own stays.
    std::map<std::string, std::string> files = state.files;
    if (state.folder == "new-record-left") {
      files.erase("BRAXEL.$$$");
    }
    EXPECT_EQ(files_of(scratch_.path() / state.folder), files);
    expect_line(lines, state.folder, state.undo, false);
  }
}

TEST_F(FolderTable, DryRunChangesNothingAndTellsWhatARunDoes) {
  const std::string before = snapshot(scratch_.path());
  const Ran dry = upgrade({"--dry-run", "--json"});
  EXPECT_EQ(dry.status, 1) << dry.err;
  EXPECT_EQ(snapshot(scratch_.path()), before);
  const std::map<std::string, json> lines = by_folder(dry.out, scratch_.path());
  for (const State& state : states()) {
    SCOPED_TRACE(state.folder);
    expect_line(lines, state.folder, state.run, true);
  }
}

// The text lines: one per folder in the order of the arguments, names
// quoted as the GNU tools quote them, and the summary.
TEST_F(FolderTable, TextLinesInTheOrderOfTheArguments) {
  const Ran ran = upgrade({"-j", "8"});
  std::vector<std::string> lines;
  std::istringstream in(ran.out);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), states().size() + 1) << ran.out;
  const std::vector<State> all = states();
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_NE(lines[i].find(fs::path(names_[i]).filename().string().substr(0, 4)),
              std::string::npos)
        << lines[i];
    EXPECT_EQ(lines[i].find('\xff'), std::string::npos);
  }
  EXPECT_NE(lines[13].find("with a'$'\\n''newline'"), std::string::npos) << lines[13];
  EXPECT_NE(lines[14].find("not-utf8-'$'\\377\\376'"), std::string::npos) << lines[14];
  EXPECT_NE(
      lines[8].find(": upgraded from release 3.0 - 3.1 (key 2); the old record is BRAXEL.OLD; "
                    "BRAXEL.$$$, left by an earlier run, removed"),
      std::string::npos)
      << lines[8];
  EXPECT_EQ(lines.back(), "15 folders: 7 upgraded, 1 already, 4 skipped, 3 failed");
}

// The lines of the output behind the line that ends with `lead`'s folder
// line, as long as they are indented, without their indentation.
std::vector<std::string> indented_under(const std::string& out, const std::string& folder_line) {
  std::vector<std::string> under;
  std::istringstream in(out);
  bool found = false;
  for (std::string line; std::getline(in, line);) {
    if (found && line.starts_with("  ")) {
      under.push_back(line.substr(2));
    } else if (found) {
      break;
    } else {
      found = line.starts_with(folder_line);
    }
  }
  return under;
}

// The account a folder of the table gets: that of its sample, for the
// folders upgraded; none for the others.
const std::vector<std::string>& account_of(const State& state) {
  static const std::vector<std::string> none;
  if (json::parse(state.run)["action"] != "upgraded") {
    return none;
  }
  return state.files.at("BRAXEL.CNF") == kOld23 ? cnfconv::testing::kSample23Changes
                                                : cnfconv::testing::kSample31Changes;
}

// With --diff, each folder upgraded (or, in a dry run, that would be) has
// the account of its new record under its line, and in JSON as "changes";
// the others have none, and null.  The dry run still changes nothing.
TEST_F(FolderTable, DiffTellsUnderEachUpgradedFolderWhatChanged) {
  const std::string before = snapshot(scratch_.path());
  const Ran dry = upgrade({"--dry-run", "--diff"});
  EXPECT_EQ(dry.status, 1) << dry.err;
  const Ran dry_json = upgrade({"--json", "-n", "--diff"});
  EXPECT_EQ(snapshot(scratch_.path()), before);
  const Ran plain_json = upgrade({"--json", "-n"});
  for (const auto& [folder, line] : by_folder(plain_json.out, scratch_.path(), false)) {
    EXPECT_FALSE(line.contains("changes")) << folder;
  }
  const Ran ran = upgrade({"--diff", "--json"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  expect_upgraded(by_folder(ran.out, scratch_.path(), true));
  for (const Ran* json_run : {&dry_json, &ran}) {
    const std::map<std::string, json> lines = by_folder(json_run->out, scratch_.path(), true);
    for (const State& state : states()) {
      SCOPED_TRACE(state.folder);
      const json& changes = lines.at(state.folder)["changes"];
      if (account_of(state).empty()) {
        EXPECT_TRUE(changes.is_null()) << changes;
        continue;
      }
      ASSERT_TRUE(changes.is_array()) << changes;
      std::vector<std::string> texts;
      for (const json& change : changes) {
        texts.push_back(text(change["text"]));
      }
      EXPECT_EQ(texts, account_of(state));
    }
  }
  // Under the folder's line in the text, each line indented by two.
  for (const State& state : states()) {
    if (state.folder.find_first_of(" \n\xff") != std::string::npos) {
      continue;  // quoted in the text: found by the others
    }
    SCOPED_TRACE(state.folder);
    EXPECT_EQ(indented_under(dry.out, (scratch_.path() / state.folder).string() + ": "),
              account_of(state));
  }
}

// A folder the user running cnfupgrade cannot write: root takes the rights
// of the folder's owner there, who cannot.
TEST(FolderStates, ReadOnlyFolderFailsAndStaysAsItWas) {
  Scratch scratch;
  const Layout layout(scratch.path() / "read-only");
  fs::create_directory(layout.folder());
  layout.write("BRAXEL.CNF", kOld31);
  std::optional<uid_t> user;
  if (::geteuid() == 0) {
    layout.own(kNobody);
    user = std::nullopt;
  }
  // Comes after the record is written, since an ordinary user could not create it afterwards, and
  // before the snapshot, so that the snapshot describes the folder as the program finds it.
  layout.mode(".", 0555);
  const std::string before = snapshot(layout.folder());
  const Ran ran = run_program({kUpgrade, "--json", layout.folder().string()}, {});
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_NE(ran.out.find("\"action\":\"failed\""), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("BRAXEL.$$$ cannot be made"), std::string::npos) << ran.out;
  EXPECT_EQ(snapshot(layout.folder()), before);
}

// A file system without hard links: a small FAT image, mounted by the
// kernel where the machine lets this test mount one, else through FUSE
// (fusefat).
TEST(FolderStates, FatWithoutHardLinksKeepsACopy) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting a FAT image needs root";
  }
  if (::system("command -v mkfs.vfat >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "mkfs.vfat (dosfstools) is not installed";
  }
  Scratch scratch;
  const fs::path image = scratch.path() / "fat.img";
  const fs::path mount = scratch.path() / "mnt";
  fs::create_directory(mount);
  const std::string make = "truncate -s 2M '" + image.string() + "' && mkfs.vfat -n BRAXEL '" +
                           image.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(::system(make.c_str()), 0);
  const std::string kernel =
      "mount -t vfat -o loop '" + image.string() + "' '" + mount.string() + "' 2>/dev/null";
  const std::string fuse = "command -v fusefat >/dev/null && fusefat -o rw+ '" + image.string() +
                           "' '" + mount.string() + "' >/dev/null 2>&1";
  // The FUSE command runs only if the kernel mount failed. Which of the two worked is kept,
  // because each is unmounted in its own way.
  const bool by_kernel = ::system(kernel.c_str()) == 0;
  if (!by_kernel && ::system(fuse.c_str()) != 0) {
    GTEST_SKIP() << "no FAT mount here: the kernel has no vfat or no loop devices, "
                    "and fusefat is not installed or FUSE is not allowed";
  }
  // Declared after scratch and so destroyed before it: the image is unmounted before the scratch
  // folder goes, also when the test is left early.
  struct Unmount {
    fs::path at;
    bool by_kernel;
    ~Unmount() {
      if (by_kernel) {
        ::umount2(at.c_str(), MNT_DETACH);
      } else {
        (void)::system(("fusermount -u '" + at.string() + "'").c_str());
      }
    }
  } unmount{mount, by_kernel};
  const fs::path folder = mount / "SITE";
  fs::create_directory(folder);
  std::ofstream(folder / "BRAXEL.CNF", std::ios::binary) << kOld31;
  const Ran first = run_program({kUpgrade, folder.string()}, {});
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_EQ(file_bytes(folder / "BRAXEL.CNF"), kNew31);
  EXPECT_EQ(file_bytes(folder / "BRAXEL.OLD"), kOld31);
  // Without hard links the old record has to reach BRAXEL.OLD by another way; no half-finished new
  // record may remain beside it.
  EXPECT_FALSE(fs::exists(folder / "BRAXEL.$$$"));
  const Ran second = run_program({kUpgrade, folder.string()}, {});
  EXPECT_NE(second.out.find("already release 3.1a"), std::string::npos) << second.out;
  const Ran undone = run_program({kUpgrade, "--undo", folder.string()}, {});
  EXPECT_EQ(undone.status, 0) << undone.out;
  // The extra parentheses keep the commas of the map type and its braces from being read as
  // separate macro arguments.
  EXPECT_EQ(files_of(folder), (std::map<std::string, std::string>{{"BRAXEL.CNF", kOld31}}));
}

}  // namespace
}  // namespace cnfconv::check::testing
