// cnfupgrade killed with SIGKILL at random moments, over a thousand runs:
// after each kill every folder holds the old record as BRAXEL.CNF, or the
// new one with the old one as BRAXEL.OLD; one more run then upgrades every
// folder.  And two runs at once, or a run beside cnfconv, lose nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "scratch.h"

namespace cnfconv::check::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kUpgrade = CNFUPGRADE_PROGRAM;
const std::string kConvert = CNFCONV_PROGRAM;
const fs::path kSamples = CNFCONV_SAMPLES_DIR;

// Kills, in all; the folders of one set.
constexpr int kKills = 1000;
constexpr std::size_t kFolders = 12;

struct Release {
  std::string old;
  std::string table;  // empty: none
  std::string converted;
};

const Release kRelease23{file_bytes(kSamples / "2.3/BRAXEL.CNF"),
                         file_bytes(kSamples / "2.3/BRAXEL.XLT"),
                         file_bytes(kSamples / "2.3/expected-NEW.CNF")};
const Release kRelease31{file_bytes(kSamples / "3.1/BRAXEL.CNF"), "",
                         file_bytes(kSamples / "3.1/expected-NEW.CNF")};

const Release& release_of(std::size_t folder) { return folder % 2 == 0 ? kRelease23 : kRelease31; }

class Folders {
 public:
  explicit Folders(const fs::path& base) {
    for (std::size_t i = 0; i < kFolders; ++i) {
      std::string name = "site ";
      name += std::to_string(i);
      paths_.push_back(base / name);
    }
    reset();
  }

  void reset() const {
    for (std::size_t i = 0; i < kFolders; ++i) {
      fs::remove_all(paths_[i]);
      fs::create_directory(paths_[i]);
      std::ofstream(paths_[i] / "BRAXEL.CNF", std::ios::binary) << release_of(i).old;
      if (!release_of(i).table.empty()) {
        std::ofstream(paths_[i] / "BRAXEL.XLT", std::ios::binary) << release_of(i).table;
      }
    }
  }

  // The invariant in every folder, and nothing in it but its own files
  // and what cnfupgrade may leave; true when every folder is upgraded.
  bool check() const {
    bool all = true;
    for (const fs::path& path : paths_) {
      left_ += fs::exists(path / "BRAXEL.$$$") ? 1 : 0;
    }
    for (std::size_t i = 0; i < kFolders; ++i) {
      const Release& r = release_of(i);
      const std::string cnf = file_bytes(paths_[i] / "BRAXEL.CNF");
      EXPECT_TRUE(cnf == r.old || cnf == r.converted) << paths_[i] << ": " << cnf.size();
      if (cnf == r.converted) {
        EXPECT_EQ(file_bytes(paths_[i] / "BRAXEL.OLD"), r.old) << paths_[i];
      } else {
        all = false;
      }
      for (const auto& entry : fs::directory_iterator(paths_[i])) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "BRAXEL.CNF" || name == "BRAXEL.XLT" || name == "BRAXEL.OLD" ||
                    name == "BRAXEL.$$$" || name == "NEW.CNF")
            << entry.path();
      }
    }
    return all;
  }

  [[nodiscard]] std::vector<std::string> argv(std::vector<std::string> options) const {
    options.insert(options.begin(), kUpgrade);
    options.emplace_back("--");
    for (const fs::path& path : paths_) {
      options.push_back(path.string());
    }
    return options;
  }
  [[nodiscard]] const std::vector<fs::path>& paths() const { return paths_; }
  // How often a kill left a new record not yet in place.
  [[nodiscard]] int left() const { return left_; }

 private:
  std::vector<fs::path> paths_;
  mutable int left_ = 0;
};

pid_t start(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

TEST(Crash, KilledAtRandomMomentsTheInvariantHoldsAndOneMoreRunFinishes) {
  Scratch scratch;
  const Folders folders(scratch.path());
  // How long a whole run takes here, to spread the kills over it.
  const auto begun = Clock::now();
  const pid_t timed = start(folders.argv({"-j", "3"}));
  int timed_status = 0;
  ASSERT_EQ(::waitpid(timed, &timed_status, 0), timed);
  ASSERT_TRUE(WIFEXITED(timed_status) && WEXITSTATUS(timed_status) == 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begun);
  folders.reset();
  std::mt19937 random(20261224);
  // The kills are spread over [0, limit); the limit follows the machine's
  // load, shrinking when runs end before their kill and growing when they
  // do not, so that most kills land while a run is at work.
  auto limit = static_cast<double>(whole.count());
  int killed_midway = 0;
  for (int run = 0; run < kKills && !::testing::Test::HasFailure(); ++run) {
    const pid_t pid = start(folders.argv({"-j", run % 2 == 0 ? "1" : "3"}));
    ASSERT_GT(pid, 0);
    std::uniform_real_distribution<double> delay(0, limit);
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(delay(random))));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const bool midway = WIFSIGNALED(status);
    killed_midway += midway ? 1 : 0;
    limit = midway ? limit * 1.05 : limit * 0.9;
    if (folders.check()) {
      folders.reset();  // every folder done: the kills go on at the start again
    }
  }
  const Ran last = run_program(folders.argv({"--json"}), {});
  EXPECT_EQ(last.status, 0) << last.out << last.err;
  EXPECT_TRUE(folders.check());
  EXPECT_EQ(last.out.find("\"failed\""), std::string::npos) << last.out;
  // Most kills must have hit a run at work, or the test tests nothing.
  EXPECT_GT(killed_midway, kKills / 3);
  EXPECT_GT(folders.left(), 0);
  std::cout << killed_midway << " runs killed at work; " << folders.left()
            << " times a new record was left not yet in place\n";
}

// Two cnfupgrade runs over the same folders at once, and cnfconv in one
// of them beside them: each folder is upgraded once, nothing is lost.
TEST(Crash, TwoRunsAtOnceAndCnfconvBeside) {
  Scratch scratch;
  const Folders folders(scratch.path());
  for (int round = 0; round < 40 && !::testing::Test::HasFailure(); ++round) {
    folders.reset();
    const fs::path beside = folders.paths()[1];
    Ran one;
    Ran two;
    Ran convert;
    std::thread a([&] { one = run_program(folders.argv({"--json", "-j", "2"}), {}); });
    std::thread b([&] { two = run_program(folders.argv({"--json", "-j", "5"}), {}); });
    RunSettings settings;
    settings.folder = beside;
    settings.input.push_back('2');  // the menu's key for a release 3.x record
    std::thread c([&] { convert = run_program({kConvert}, settings); });
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(one.status, 0) << one.out << one.err;
    EXPECT_EQ(two.status, 0) << two.out << two.err;
    EXPECT_EQ(convert.status, 0) << convert.err;
    EXPECT_TRUE(folders.check());
    // cnfconv read the old record or the new one, whole: its NEW.CNF is
    // a record of its own, which cnfupgrade never touched.
    EXPECT_EQ(file_bytes(beside / "NEW.CNF").size(), 3072U);
    std::size_t upgraded = 0;
    for (const std::string* out : {&one.out, &two.out}) {
      for (std::size_t at = out->find("\"upgraded\""); at != std::string::npos;
           at = out->find("\"upgraded\"", at + 1)) {
        ++upgraded;
      }
    }
    EXPECT_EQ(upgraded, kFolders);
  }
}

}  // namespace
}  // namespace cnfconv::check::testing
