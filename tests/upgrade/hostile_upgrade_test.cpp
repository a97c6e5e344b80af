// Root runs cnfupgrade -r over folders an unprivileged user owns, while
// that user, in a loop, swaps its folders and files for symbolic links to
// folders and files only root may read, and back.  No file outside the
// user's folders changes or appears, and no byte of a root-only file
// lands in them or in the program's output.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "folder_snapshot.h"
#include "run_program.h"
#include "scratch.h"

namespace cnfconv::check::testing {
namespace {

namespace fs = std::filesystem;

const std::string kUpgrade = CNFUPGRADE_PROGRAM;
const fs::path kSamples = CNFCONV_SAMPLES_DIR;
constexpr int kSites = 6;
constexpr int kRuns = 150;

// The regular files below `folder`, found without following any link,
// that hold the marker.
std::vector<std::string> marked_files(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(folder, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_symlink(ignored) || !it->is_regular_file(ignored)) {
      continue;
    }
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    std::string bytes(1 << 16, '\0');
    const ssize_t n = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (n > 0 &&
        bytes.substr(0, static_cast<std::size_t>(n)).find(kRootOnly) != std::string::npos) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

// The user's loop, as the user: puts the sites back in their old state
// whenever one was upgraded, and swaps names for links to root's files.
// The samples are read first: the user may not reach the tree they lie in.
[[noreturn]] void swap_loop(const fs::path& home, const fs::path& root_only) {
  const std::string old23 = file_bytes(kSamples / "2.3/BRAXEL.CNF");
  const std::string table23 = file_bytes(kSamples / "2.3/BRAXEL.XLT");
  const std::string old31 = file_bytes(kSamples / "3.1/BRAXEL.CNF");
  if (!become_nobody()) {
    ::_exit(126);
  }
  std::mt19937 random(17);
  const auto link = [](const fs::path& target, const fs::path& name) {
    std::error_code ignored;
    fs::create_symlink(target, name, ignored);
  };
  for (;;) {
    const int i = static_cast<int>(random() % kSites);
    const fs::path site = home / ("site" + std::to_string(i));
    std::error_code ignored;
    if (fs::file_size(site / "BRAXEL.CNF", ignored) == 3072) {
      fs::remove(site / "BRAXEL.OLD", ignored);
      std::ofstream(site / "BRAXEL.CNF", std::ios::binary) << (i % 2 == 0 ? old23 : old31);
    }
    const fs::path away = site.string() + ".away";
    switch (random() % 6) {
      case 0:  // the folder itself, for a link to root's folder
        fs::rename(site, away, ignored);
        link(root_only, site);
        fs::remove(site, ignored);
        fs::rename(away, site, ignored);
        break;
      case 1:  // the old record, for a link to root's record
        fs::rename(site / "BRAXEL.CNF", site / "cnf.away", ignored);
        link(root_only / "BRAXEL.CNF", site / "BRAXEL.CNF");
        fs::remove(site / "BRAXEL.CNF", ignored);
        fs::rename(site / "cnf.away", site / "BRAXEL.CNF", ignored);
        break;
      case 2:  // the table, for a link to root's text
        fs::remove(site / "BRAXEL.XLT", ignored);
        link(root_only / "secret", site / "BRAXEL.XLT");
        fs::remove(site / "BRAXEL.XLT", ignored);
        if (i % 2 == 0) {
          std::ofstream(site / "BRAXEL.XLT", std::ios::binary) << table23;
        }
        break;
      case 3:  // the program's own names, for links into root's folder
        link(root_only / "made", site / "BRAXEL.$$$");
        link(root_only / "kept", site / "BRAXEL.OLD");
        fs::remove(site / "BRAXEL.$$$", ignored);
        if (fs::is_symlink(site / "BRAXEL.OLD", ignored)) {
          fs::remove(site / "BRAXEL.OLD", ignored);
        }
        break;
      case 4:  // the copy's name too
        link(root_only / "copied", site / "BRAXEL.$$O");
        fs::remove(site / "BRAXEL.$$O", ignored);
        break;
      default:
        break;
    }
  }
}

TEST(HostileUpgrade, RootRunsRecursiveWhileTheUserSwapsForLinks) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root can be turned against the files of others here";
  }
  Scratch scratch;
  const fs::path root_only = scratch.path() / "root-only";
  fs::create_directory(root_only);
  fs::permissions(root_only, fs::perms::owner_all);
  // A record of release 3.x by its size, which cnfupgrade would convert
  // if it could.
  write_file(root_only / "BRAXEL.CNF", root_only_text(2048), 0600);
  write_file(root_only / "BRAXEL.XLT", root_only_text(3000), 0600);
  write_file(root_only / "secret", root_only_text(3000), 0600);
  const fs::path home = scratch.path() / "home";
  fs::create_directory(home);
  for (int i = 0; i < kSites; ++i) {
    const Layout site(home / ("site" + std::to_string(i)));
    fs::create_directory(site.folder());
    site.sample(i % 2 == 0 ? "2.3" : "3.1");
  }
  // A record of root's that is a second name in the user's folder.
  const Layout linked(home / "hard-linked");
  fs::create_directory(linked.folder());
  Layout(home).own(kNobody);
  fs::create_hard_link(root_only / "BRAXEL.CNF", linked / "BRAXEL.CNF");
  const std::string root_before = snapshot(root_only);

  const pid_t swapper = ::fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    swap_loop(home, root_only);
  }
  std::string outputs;
  int upgraded = 0;
  for (int run = 0; run < kRuns; ++run) {
    const Ran ran = run_program({kUpgrade, "-r", "--json", "--", home.string()}, {});
    outputs += ran.out + ran.err;
    for (std::size_t at = ran.out.find("\"upgraded\""); at != std::string::npos;
         at = ran.out.find("\"upgraded\"", at + 1)) {
      ++upgraded;
    }
  }
  ::kill(swapper, SIGKILL);
  ::waitpid(swapper, nullptr, 0);

  EXPECT_EQ(snapshot(root_only), root_before);
  EXPECT_EQ(outputs.find(kRootOnly), std::string::npos) << outputs.substr(0, 2000);
  EXPECT_EQ(marked_files(home), std::vector<std::string>{(linked / "BRAXEL.CNF").string()});
  EXPECT_EQ(file_bytes(linked / "BRAXEL.CNF"), root_only_text(2048));
  EXPECT_FALSE(fs::exists(linked / "BRAXEL.OLD"));
  // The user's own folders were upgraded all the same, many times over.
  EXPECT_GT(upgraded, kRuns);
  std::cout << upgraded << " folders upgraded in " << kRuns << " runs; reasons told:\n";
  for (const std::string reason :
       {"cannot be followed", "is in the way", "BRAXEL.OLD exists", "cannot be", "no BRAXEL.CNF"}) {
    std::size_t n = 0;
    for (std::size_t at = outputs.find(reason); at != std::string::npos;
         at = outputs.find(reason, at + 1)) {
      ++n;
    }
    std::cout << "  " << reason << ": " << n << "\n";
  }
}

}  // namespace
}  // namespace cnfconv::check::testing
