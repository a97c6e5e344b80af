// The dry run against the run, over folder states made at random (seeded):
// records of every release and size, tables good, broken and missing,
// backups and leftovers of every kind, modes and owners, as root and as
// an ordinary user.  The dry run changes nothing, and says for each
// folder what the run then does: the same action, key, status, report,
// reason, backup, warning and removals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "folder_snapshot.h"
#include "run_program.h"
#include "scratch.h"

namespace cnfconv::check::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kUpgrade = CNFUPGRADE_PROGRAM;
const fs::path kSamples = CNFCONV_SAMPLES_DIR;
const std::string kOld23 = file_bytes(kSamples / "2.3/BRAXEL.CNF");
const std::string kTable23 = file_bytes(kSamples / "2.3/BRAXEL.XLT");
const std::string kNew23 = file_bytes(kSamples / "2.3/expected-NEW.CNF");
const std::string kOld31 = file_bytes(kSamples / "3.1/BRAXEL.CNF");
const std::string kNew31 = file_bytes(kSamples / "3.1/expected-NEW.CNF");

constexpr int kStates = 300;

template <typename T>
const T& pick(std::mt19937& random, const std::vector<T>& choices) {
  return choices[random() % choices.size()];
}

void put(const fs::path& path, const std::string& bytes, mode_t mode, uid_t owner) {
  write_file(path, bytes, 0600);
  EXPECT_EQ(::lchown(path.c_str(), owner, owner), 0);
  EXPECT_EQ(::chmod(path.c_str(), mode), 0);
}

// One folder in a state drawn at random; `others` is a user other than
// the one who runs.
void lay_out(const fs::path& folder, std::mt19937& random, uid_t runner, uid_t others) {
  const uid_t folder_owner = pick(random, std::vector<uid_t>{runner, runner, others});
  const std::string cnf_kind =
      pick(random, std::vector<std::string>{"2.3", "2.3", "3.1", "3.1", "3.1a", "odd", "none",
                                            "link", "folder", "lower"});
  const std::string old_record = cnf_kind == "2.3" ? kOld23 : kOld31;
  const std::string new_record = cnf_kind == "2.3" ? kNew23 : kNew31;
  fs::create_directory(folder);
  const auto owner = [&] {
    return pick(random, std::vector<uid_t>{folder_owner, folder_owner, others});
  };
  const mode_t file_mode = pick(random, std::vector<mode_t>{0644, 0644, 0600, 0444, 0640, 0000});
  if (cnf_kind == "2.3" || cnf_kind == "3.1") {
    put(folder / "BRAXEL.CNF", old_record, file_mode, owner());
  } else if (cnf_kind == "3.1a") {
    put(folder / "BRAXEL.CNF", kNew31, file_mode, owner());
  } else if (cnf_kind == "odd") {
    put(folder / "BRAXEL.CNF", kOld31.substr(0, 2000), file_mode, owner());
  } else if (cnf_kind == "link") {
    put(folder / "real.cnf", kOld31, file_mode, owner());
    fs::create_symlink("real.cnf", folder / "BRAXEL.CNF");
    EXPECT_EQ(::lchown((folder / "BRAXEL.CNF").c_str(), owner(), owner()), 0);
  } else if (cnf_kind == "folder") {
    fs::create_directory(folder / "BRAXEL.CNF");
  } else if (cnf_kind == "lower") {
    put(folder / "braxel.cnf", kOld31, 0644, folder_owner);
  }
  const std::string table =
      pick(random, std::vector<std::string>{"good", "good", "broken", "none", "lower"});
  if (table == "good") {
    put(folder / "BRAXEL.XLT", kTable23, 0644, owner());
  } else if (table == "broken") {
    put(folder / "BRAXEL.XLT", "1\r\n2\r\nx3\r\n", 0644, owner());
  } else if (table == "lower") {
    put(folder / "braxel.xlt", kTable23, 0644, owner());
  }
  const std::string backup = pick(
      random, std::vector<std::string>{"none", "none", "none", "copy", "other", "link", "others"});
  if (backup == "copy") {
    put(folder / "BRAXEL.OLD", old_record, 0644, folder_owner);
  } else if (backup == "others") {
    put(folder / "BRAXEL.OLD", old_record, 0644, others);
  } else if (backup == "other") {
    put(folder / "BRAXEL.OLD", "an old record of mine", 0644, folder_owner);
  } else if (backup == "link" && fs::is_regular_file(fs::symlink_status(folder / "BRAXEL.CNF"))) {
    fs::create_hard_link(folder / "BRAXEL.CNF", folder / "BRAXEL.OLD");
  }
  const std::string made =
      pick(random, std::vector<std::string>{"none", "none", "none", "start", "empty", "mine"});
  if (made == "start") {
    put(folder / "BRAXEL.$$$", new_record.substr(0, 1000), 0600, folder_owner);
  } else if (made == "empty") {
    put(folder / "BRAXEL.$$$", "", 0600, folder_owner);
  } else if (made == "mine") {
    put(folder / "BRAXEL.$$$", "notes of mine", 0644, owner());
  }
  const std::string copy =
      pick(random, std::vector<std::string>{"none", "none", "none", "copy", "mine"});
  if (copy == "copy") {
    put(folder / "BRAXEL.$$O", old_record, 0644, folder_owner);
  } else if (copy == "mine") {
    put(folder / "BRAXEL.$$O", "notes of mine", 0644, owner());
  }
  if (random() % 4 == 0) {
    put(folder / "NEW.CNF", "a NEW.CNF of mine", 0644, owner());
  }
  EXPECT_EQ(::lchown(folder.c_str(), folder_owner, folder_owner), 0);
  EXPECT_EQ(::chmod(folder.c_str(), pick(random, std::vector<mode_t>{0755, 0755, 0755, 0555, 0733,
                                                                     01777, 0775, 0700})),
            0);
}

// The snapshot as the dry run must leave it: an ordinary user cannot read
// another user's file without its access time changing, so that is left
// out of such files' lines.
std::string as_left(const std::string& snapshot, uid_t runner) {
  if (runner == 0) {
    return snapshot;
  }
  std::istringstream in(snapshot);
  std::string out;
  const std::string own = " owner " + std::to_string(runner) + " ";
  for (std::string line; std::getline(in, line);) {
    const std::size_t atime = line.find(" atime ");
    if (line.find(own) == std::string::npos && atime != std::string::npos) {
      line.erase(atime, line.find(' ', atime + 7) - atime);
    }
    out += line + "\n";
  }
  return out;
}

// The lines of one snapshot that the other has not, a few of them.
std::string changed_lines(const std::string& before, const std::string& after) {
  std::istringstream a(before);
  std::istringstream b(after);
  std::string out;
  int told = 0;
  for (std::string x, y; std::getline(a, x) && std::getline(b, y) && told < 5;) {
    if (x != y) {
      out += "\n  before: " + x.substr(0, 200) + "\n  after:  " + y.substr(0, 200);
      ++told;
    }
  }
  return out;
}

std::map<std::string, json> by_folder(const std::string& out) {
  std::map<std::string, json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    json object = json::parse(line);
    const std::string folder = object["folder"].get<std::string>();
    object.erase("dry_run");
    lines[folder] = std::move(object);
  }
  return lines;
}

void compare(uid_t runner, std::uint32_t seed) {
  Scratch scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  std::mt19937 random(seed);
  // Without root there is no other user to hand files to.
  const uid_t others = ::geteuid() != 0 ? runner : runner == 0 ? kNobody : 0;
  std::vector<std::string> argv = {kUpgrade, "--json", "--lock-wait=0", "--"};
  for (int i = 0; i < kStates; ++i) {
    const fs::path folder = scratch.path() / ("state" + std::to_string(i));
    lay_out(folder, random, runner, others);
    argv.push_back(folder.string());
  }
  RunSettings as;
  if (runner != 0) {
    as.user = runner;
  }
  as.limit = std::chrono::seconds(60);
  // The run, then its undo: each after its dry run.
  for (const bool undo : {false, true}) {
    SCOPED_TRACE(undo ? "--undo" : "the run");
    std::vector<std::string> real = argv;
    if (undo) {
      real.insert(real.begin() + 1, "--undo");
    }
    std::vector<std::string> dry_argv = real;
    dry_argv.insert(dry_argv.begin() + 1, "--dry-run");
    const std::string before = as_left(snapshot(scratch.path()), runner);
    const Ran dry = run_program(dry_argv, as);
    ASSERT_FALSE(dry.timed_out);
    const std::string after = as_left(snapshot(scratch.path()), runner);
    EXPECT_TRUE(after == before) << "the dry run changed the folders:"
                                 << changed_lines(before, after);
    const Ran ran = run_program(real, as);
    ASSERT_FALSE(ran.timed_out);
    EXPECT_EQ(dry.status, ran.status) << dry.err << ran.err;
    const std::map<std::string, json> told = by_folder(dry.out);
    const std::map<std::string, json> done = by_folder(ran.out);
    ASSERT_EQ(told.size(), static_cast<std::size_t>(kStates));
    int differences = 0;
    std::map<std::string, int> actions;
    for (const auto& [folder, line] : done) {
      ++actions[line["action"].get<std::string>()];
      if (!told.contains(folder) || told.at(folder) != line) {
        ++differences;
        ADD_FAILURE() << folder << "\n  dry run: "
                      << (told.contains(folder) ? told.at(folder).dump() : "none")
                      << "\n  run:     " << line.dump();
      }
    }
    EXPECT_EQ(differences, 0);
    std::cout << kStates << " states as user " << runner << (undo ? ", --undo:" : ":");
    for (const auto& [action, count] : actions) {
      std::cout << " " << count << " " << action;
    }
    std::cout << "\n";
  }
}

TEST(DryRunOracle, AsTheUserWhoRunsTheTests) { compare(::geteuid(), 20270101); }

TEST(DryRunOracle, AsAnOrdinaryUserInFoldersRootMadeForIt) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the folders of an ordinary user beside root's are made by root";
  }
  compare(kNobody, 20270102);
}

}  // namespace
}  // namespace cnfconv::check::testing
