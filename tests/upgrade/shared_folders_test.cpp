// Root runs cnfupgrade over folders that ordinary users share: a group
// folder, a sticky folder everyone can write, a folder another process
// holds locked, a tree another user made deep.  What one user prepares
// there never turns root's run against another user's record, and never
// stops the run.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "folder_snapshot.h"
#include "run_program.h"
#include "scratch.h"

namespace cnfconv::check::testing {
namespace {

namespace fs = std::filesystem;

const std::string kUpgrade = CNFUPGRADE_PROGRAM;
const std::string kCheck = CNFCHECK_PROGRAM;
const fs::path kSamples = CNFCONV_SAMPLES_DIR;
const std::string kOld31 = file_bytes(kSamples / "3.1/BRAXEL.CNF");
const std::string kNew31 = file_bytes(kSamples / "3.1/expected-NEW.CNF");

// Two ordinary users, without entries in the user database, and the group
// they share.
constexpr uid_t kVictim = 61001;
constexpr uid_t kAttacker = 61002;
constexpr gid_t kShared = 61100;

void own(const fs::path& path, uid_t user, gid_t group) {
  ASSERT_EQ(::lchown(path.c_str(), user, group), 0) << path;
}

void make_folder(const fs::path& path, uid_t user, gid_t group, mode_t mode) {
  fs::create_directory(path);
  own(path, user, group);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

void make_file(const fs::path& path, const std::string& bytes, uid_t user, mode_t mode) {
  write_file(path, bytes, mode);
  own(path, user, user);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

struct stat stat_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The lines of cnfupgrade --json, by folder.
std::map<std::string, nlohmann::json> by_folder(const std::string& out) {
  std::map<std::string, nlohmann::json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json object = nlohmann::json::parse(line);
    lines[object["folder"].get<std::string>()] = object;
  }
  return lines;
}

// Runs `work` as the user, in the group, in a process of its own.
template <typename Work>
pid_t as_user(uid_t user, const Work& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const gid_t groups[] = {kShared};
    if (::setgroups(1, groups) != 0 || ::setgid(kShared) != 0 || ::setuid(user) != 0) {
      ::_exit(126);
    }
    work();
    ::_exit(0);
  }
  return pid;
}

class SharedFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "only root acts for the owners of the folders it works in";
    }
    // The scratch folder is root's; the users may pass through it.
    ASSERT_EQ(::chmod(scratch_.path().c_str(), 0755), 0);
  }
  Scratch scratch_;
};

// In a sticky folder everyone can write, another user's copy of the
// record is no backup of it, and no BRAXEL.OLD another user made is put
// back in the record's place.
TEST_F(SharedFolders, ABackupPlantedInAStickyFolderIsNotTaken) {
  const fs::path shared = scratch_.path() / "shared";
  make_folder(shared, 0, 0, 01777);
  make_file(shared / "BRAXEL.CNF", kOld31, kVictim, 0644);
  make_file(shared / "BRAXEL.OLD", kOld31, kAttacker, 0644);
  const Ran upgrade = run_program({kUpgrade, "--json", "--", shared.string()}, {});
  EXPECT_EQ(upgrade.status, 1) << upgrade.out << upgrade.err;
  EXPECT_EQ(by_folder(upgrade.out)[shared.string()]["action"], "skipped") << upgrade.out;
  EXPECT_EQ(file_bytes(shared / "BRAXEL.CNF"), kOld31);

  fs::remove(shared / "BRAXEL.OLD");
  make_file(shared / "BRAXEL.CNF", kNew31, kVictim, 0644);
  make_file(shared / "BRAXEL.OLD", kOld31, kAttacker, 0644);
  const Ran undo = run_program({kUpgrade, "--json", "--undo", "--", shared.string()}, {});
  EXPECT_EQ(undo.status, 1) << undo.out << undo.err;
  const nlohmann::json line = by_folder(undo.out)[shared.string()];
  EXPECT_EQ(line["action"], "skipped") << undo.out;
  EXPECT_NE(line["reason"].get<std::string>().find("belongs to another user"), std::string::npos);
  EXPECT_EQ(file_bytes(shared / "BRAXEL.CNF"), kNew31);
  EXPECT_EQ(stat_of(shared / "BRAXEL.CNF").st_uid, kVictim);
}

// `cnfupgrade -- */` in a sticky folder: another user's link there to a
// folder only root may enter is not followed; root's own link is.
TEST_F(SharedFolders, AnotherUsersLinkAmongTheOperandsIsNotFollowed) {
  const fs::path shared = scratch_.path() / "shared";
  make_folder(shared, 0, 0, 01777);
  const fs::path root_only = scratch_.path() / "root-only";
  make_folder(root_only, 0, 0, 0700);
  make_file(root_only / "BRAXEL.CNF", kOld31, 0, 0600);
  fs::create_symlink(root_only, shared / "evil");
  own(shared / "evil", kAttacker, kAttacker);
  const fs::path mine = scratch_.path() / "mine";
  make_folder(mine, 0, 0, 0755);
  make_file(mine / "BRAXEL.CNF", kOld31, 0, 0644);
  fs::create_symlink(mine, shared / "roots");
  RunSettings in_shared;
  in_shared.folder = shared;
  const Ran ran = run_program({kUpgrade, "--json", "--", "evil/", "roots/"}, in_shared);
  EXPECT_EQ(ran.status, 2) << ran.out << ran.err;
  auto lines = by_folder(ran.out);
  EXPECT_EQ(lines["evil/"]["action"], "unreachable") << ran.out;
  EXPECT_EQ(lines["evil/"]["reason"], "a symbolic link of another user in a shared folder");
  EXPECT_EQ(lines["roots/"]["action"], "upgraded") << ran.out;
  EXPECT_EQ(file_bytes(root_only / "BRAXEL.CNF"), kOld31);
  EXPECT_FALSE(fs::exists(root_only / "BRAXEL.OLD"));
  EXPECT_EQ(file_bytes(mine / "BRAXEL.CNF"), kNew31);
}

// Any user who can read a folder can hold a lock on it: the run waits a
// bounded time for it, tells the folder, and goes on with the rest.
TEST_F(SharedFolders, AFolderLockedByAnotherUserIsToldAndTheRunGoesOn) {
  const fs::path locked = scratch_.path() / "locked";
  const fs::path free = scratch_.path() / "free";
  for (const fs::path& folder : {locked, free}) {
    make_folder(folder, kVictim, kVictim, 0755);
    make_file(folder / "BRAXEL.CNF", kOld31, kVictim, 0644);
  }
  std::array<int, 2> ready{};
  ASSERT_EQ(::pipe(ready.data()), 0);
  const pid_t holder = as_user(kAttacker, [&] {
    const int fd = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::flock(fd, LOCK_SH) != 0) {
      ::_exit(1);
    }
    (void)::write(ready[1], "x", 1);
    ::pause();
  });
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  const Ran ran =
      run_program({kUpgrade, "--json", "--lock-wait=1", "--", locked.string(), free.string()}, {});
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
  auto lines = by_folder(ran.out);
  EXPECT_EQ(lines[locked.string()]["action"], "skipped");
  EXPECT_EQ(lines[locked.string()]["reason"], "locked by another process");
  EXPECT_EQ(lines[free.string()]["action"], "upgraded");
  EXPECT_EQ(file_bytes(locked / "BRAXEL.CNF"), kOld31);
}

// A folder the user may write but not read (mode 733): where its file
// system is synced in one step, the upgrade is synced through the files it
// made, and the run, its dry run and the undo say what they did.
TEST_F(SharedFolders, AFolderThatCanBeWrittenButNotReadIsUpgradedAndUndone) {
  const fs::path site = scratch_.path() / "drop-box";
  make_folder(site, 0, 0, 0733);
  make_file(site / "BRAXEL.CNF", kOld31, kNobody, 0644);
  RunSettings as_user;
  as_user.user = kNobody;
  const std::string name = site.string();
  for (const char* dry : {"--dry-run", "--json"}) {
    const Ran ran = run_program({kUpgrade, "--json", dry, "--", name}, as_user);
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(by_folder(ran.out)[name]["action"], "upgraded") << ran.out;
    EXPECT_EQ(by_folder(ran.out)[name]["warning"], nullptr) << ran.out;
  }
  EXPECT_EQ(file_bytes(site / "BRAXEL.CNF"), kNew31);
  EXPECT_EQ(file_bytes(site / "BRAXEL.OLD"), kOld31);
  const Ran undo = run_program({kUpgrade, "--json", "--undo", "--", name}, as_user);
  EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
  EXPECT_EQ(by_folder(undo.out)[name]["action"], "undone") << undo.out;
  EXPECT_EQ(file_bytes(site / "BRAXEL.CNF"), kOld31);
}

// Root looks at another user's folder with that user's rights, and reads
// root's own files there without their access times changing.
TEST_F(SharedFolders, LookingAsTheOwnerLeavesTheAccessTimesOfRootsFiles) {
  const fs::path site = scratch_.path() / "site";
  make_folder(site, kVictim, kVictim, 0755);
  make_file(site / "BRAXEL.CNF", file_bytes(kSamples / "2.3/BRAXEL.CNF"), 0, 0644);
  make_file(site / "BRAXEL.XLT", file_bytes(kSamples / "2.3/BRAXEL.XLT"), 0, 0644);
  // An access time older than the change, which any read would move on.
  const struct timespec old[2] = {{1000000000, 0}, {0, UTIME_OMIT}};
  for (const char* name : {"BRAXEL.CNF", "BRAXEL.XLT"}) {
    ASSERT_EQ(::utimensat(AT_FDCWD, (site / name).c_str(), old, 0), 0);
  }
  const std::string before = snapshot(site);
  // The owner may not give root's record a second name: the run would
  // fail, and the dry run says so, having read it all the same.
  const Ran dry = run_program({kUpgrade, "--dry-run", "--", site.string()}, {});
  EXPECT_NE(dry.out.find("would fail: BRAXEL.OLD cannot be made: Operation not permitted"),
            std::string::npos)
      << dry.out << dry.err;
  const Ran check = run_program({kCheck, "--", site.string()}, {});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(snapshot(site), before);
}

// An ordinary user in another user's folder, whose rights it cannot take,
// reads there only what the folder's owner could read: a file of its own
// that the owner may not read is not read, as cnfconv would not.
TEST_F(SharedFolders, AnotherUsersFolderIsReadWithItsOwnersReach) {
  const fs::path site = scratch_.path() / "site";
  make_folder(site, kVictim, kVictim, 0755);
  make_file(site / "BRAXEL.CNF", kOld31, kNobody, 0600);
  RunSettings as_user;
  as_user.user = kNobody;
  const Ran check = run_program({kCheck, "--", site.string()}, as_user);
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_NE(check.out.find("/BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2; "
                           "cnfconv cannot open it (code 5)\n"),
            std::string::npos)
      << check.out;
}

// A file size limit below the new record's size fails each folder with
// its reason; the run goes on to the summary.
TEST_F(SharedFolders, AFileSizeLimitFailsEachFolderAndTheRunEnds) {
  std::vector<std::string> argv = {kUpgrade};
  for (const char* name : {"one", "two"}) {
    make_folder(scratch_.path() / name, 0, 0, 0755);
    make_file(scratch_.path() / name / "BRAXEL.CNF", kOld31, 0, 0644);
    argv.push_back((scratch_.path() / name).string());
  }
  RunSettings limited;
  limited.file_size_limit = 1024;
  const Ran ran = run_program(argv, limited);
  EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
  for (const char* name : {"one", "two"}) {
    EXPECT_NE(ran.out.find((scratch_.path() / name).string() + ": failed: Runtime error 101 at "),
              std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("(status 101); BRAXEL.$$$: the write took 1024 of 3072 bytes (the file "
                           "size limit is 1024 bytes)"),
              std::string::npos)
        << ran.out;
    EXPECT_EQ(file_bytes(scratch_.path() / name / "BRAXEL.CNF"), kOld31);
    EXPECT_FALSE(fs::exists(scratch_.path() / name / "BRAXEL.$$$"));
  }
  EXPECT_NE(ran.out.find("2 folders: 0 upgraded, 0 already, 0 skipped, 2 failed"),
            std::string::npos)
      << ran.out;
}

// In a folder of the victim that the group can write, the attacker keeps
// swapping the victim's private record for a file of its own and back,
// while root upgrades: whatever holds the victim's record or its upgrade
// is the victim's, as private as the record was.
TEST_F(SharedFolders, ASwapOfTheRecordNeverHandsItToAnotherUser) {
  const fs::path site = scratch_.path() / "site";
  make_folder(site, kVictim, kShared, 0770);
  const std::string theirs = kOld31.substr(0, 2000) + std::string(48, 'A');
  const auto reset = [&] {
    for (const auto& entry : fs::directory_iterator(site)) {
      fs::remove(entry.path());
    }
    make_file(site / "BRAXEL.CNF", kOld31, kVictim, 0600);
    make_file(site / "mine", theirs, kAttacker, 0644);
  };
  reset();
  const pid_t swapper = as_user(kAttacker, [&] {
    for (;;) {
      (void)::rename((site / "BRAXEL.CNF").c_str(), (site / "kept").c_str());
      (void)::rename((site / "mine").c_str(), (site / "BRAXEL.CNF").c_str());
      (void)::rename((site / "BRAXEL.CNF").c_str(), (site / "mine").c_str());
      (void)::rename((site / "kept").c_str(), (site / "BRAXEL.CNF").c_str());
    }
  });
  int checked = 0;
  for (int run = 0; run < 40 && !::testing::Test::HasFailure(); ++run) {
    const Ran ran = run_program({kUpgrade, "--json", "--", site.string()}, {});
    ::kill(swapper, SIGSTOP);
    for (const auto& entry : fs::directory_iterator(site)) {
      const std::string bytes = file_bytes(entry.path());
      if (bytes == kOld31 || bytes == kNew31) {
        const struct stat st = stat_of(entry.path());
        EXPECT_EQ(st.st_uid, kVictim) << entry.path() << "\n" << ran.out;
        EXPECT_EQ(st.st_mode & 07777U, 0600U) << entry.path() << "\n" << ran.out;
        ++checked;
      }
    }
    reset();
    ::kill(swapper, SIGCONT);
  }
  ::kill(swapper, SIGKILL);
  ::waitpid(swapper, nullptr, 0);
  EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace cnfconv::check::testing
