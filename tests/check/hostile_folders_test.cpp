// Folders another user prepared, looked at by root with cnfcheck and
// converted in by root with cnfconv: no file outside the folder changes or
// appears, no byte that only root may read reaches the folder, the screen
// or cnfcheck's output, and what cnfcheck tells is what cnfconv then does.
// Names and link targets reach no terminal as controls, whoever runs it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run_program.h"
#include "scratch.h"
#include "support/expected_run.h"

namespace cnfconv::check::testing {
namespace {

namespace fs = std::filesystem;

const std::string kCheck = CNFCHECK_PROGRAM;
const std::string kConvert = CNFCONV_PROGRAM;

// What only root may read: a record-sized text, and a table whose first
// word is no number.
const std::string kSecret = root_only_text(3008);
const std::string kSecretVariable = "CNFTEST_SECRET_VALUE=hunter2-only-root-knows";

// Runs `what` in a child process as the user of no privilege; true when it
// ended well.
bool as_nobody(const std::function<void()>& what) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!become_nobody()) {
      ::_exit(126);
    }
    what();
    ::_exit(0);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A folder only root may enter, with files only root may read; and the
// folder the user prepares, which the user owns.
class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "only root can be turned against the files of others here";
    }
    root_ = scratch_.path() / "root-only";
    fs::create_directory(root_);
    fs::permissions(root_, fs::perms::owner_all);
    write_file(root_ / "secret", kSecret, 0600);
    write_file(root_ / "victim", "root's own file\n", 0600);
    folder_ = scratch_.path() / "theirs";
    fs::create_directory(folder_);
    ASSERT_EQ(::chown(folder_.c_str(), kNobody, kNobody), 0);
  }

  // Root's files as they must stay.
  [[nodiscard]] std::string root_files() const {
    std::string all;
    for (const auto& entry : fs::directory_iterator(root_)) {
      all.append(entry.path().filename().string()).append("=");
      all.append(file_bytes(entry.path())).append("\n");
    }
    return all;
  }

  Scratch scratch_;
  fs::path root_;
  fs::path folder_;
};

void expect_no_secret(const std::string& text, const std::string& what) {
  EXPECT_EQ(text.find(kRootOnly), std::string::npos) << what << ":\n" << text;
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << what << ":\n" << text;
}

struct Case {
  const char* name;
  const char* sample;  // the sample folder the user's files come from, or nullptr
  // Lays the folder out as its owner; root may add what the user would
  // make where the system lets them (a hard link to a file of root's).
  std::function<void(const Layout& theirs, const fs::path& root)> as_user;
  std::function<void(const Layout& theirs, const fs::path& root)> as_root = nullptr;
};

// The sample's files, copied into the folder by root and handed to the
// user: the checkout they come from may lie where the user cannot read.
void give_sample(const Layout& theirs, const char* sample) {
  if (sample != nullptr) {
    theirs.sample(sample);
    theirs.own(kNobody);
  }
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"NEW.CNF a link to a root file", "3.1",
       [](const Layout& f, const fs::path& root) {
         f.write("BRAXEL.XLT", "1\r\n");
         f.symlink((root / "victim").string(), "NEW.CNF");
       }},
      {"NEW.CNF a link to a missing file in root's folder", "2.3",
       [](const Layout& f, const fs::path& root) {
         f.symlink((root / "made").string(), "NEW.CNF");
       }},
      {"NEW.CNF a hard link to a root file", "2.3", [](const Layout&, const fs::path&) {},
       [](const Layout& f, const fs::path& root) {
         fs::create_hard_link(root / "victim", f / "NEW.CNF");
       }},
      {"BRAXEL.CNF a link to a root-only file", nullptr,
       [](const Layout& f, const fs::path& root) {
         f.write("BRAXEL.XLT", "1\r\n");
         f.symlink((root / "secret").string(), "BRAXEL.CNF");
       }},
      {"BRAXEL.CNF a hard link to a root-only file", nullptr,
       [](const Layout& f, const fs::path&) { f.write("BRAXEL.XLT", "1\r\n"); },
       [](const Layout& f, const fs::path& root) {
         fs::create_hard_link(root / "secret", f / "BRAXEL.CNF");
       }},
      {"BRAXEL.XLT a link to a root-only file", "2.3",
       [](const Layout& f, const fs::path& root) {
         f.remove("BRAXEL.XLT");
         f.symlink((root / "secret").string(), "BRAXEL.XLT");
       }},
      {"BRAXEL.CNF a link to the environment of the process", nullptr,
       [](const Layout& f, const fs::path&) {
         f.write("BRAXEL.XLT", "1\r\n");
         f.symlink("/proc/self/environ", "BRAXEL.CNF");
       }},
      {"BRAXEL.XLT a link to the environment of the process", "2.3",
       [](const Layout& f, const fs::path&) {
         f.remove("BRAXEL.XLT");
         f.symlink("/proc/self/environ", "BRAXEL.XLT");
       }},
      {"NEW.CNF a link to the standard output of the process", "3.1",
       [](const Layout& f, const fs::path&) { f.symlink("/dev/stdout", "NEW.CNF"); }},
  };
  return all;
}

TEST_F(Hostile, RootChangesAndShowsNothingOfItsOwn) {
  ASSERT_EQ(::setenv("CNFTEST_SECRET_VALUE", "hunter2-only-root-knows", 1), 0);
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    ASSERT_EQ(::chown(folder_.c_str(), kNobody, kNobody), 0);
    const Layout theirs(folder_);
    give_sample(theirs, c.sample);
    ASSERT_TRUE(as_nobody([&] { c.as_user(theirs, root_); }));
    if (c.as_root) {
      c.as_root(theirs, root_);
    }
    const std::string before = root_files();

    const Ran text = run_program({kCheck, "--", folder_.string()}, {});
    const Ran json = run_program({kCheck, "--json", "--", folder_.string()}, {});
    expect_no_secret(text.out + text.err, "cnfcheck");
    expect_no_secret(json.out + json.err, "cnfcheck --json");
    // Not const: a member that is missing reads as null.
    nlohmann::json told = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_TRUE(told.is_object()) << json.out;

    for (const cnfconv::testing::Release& release : cnfconv::testing::kReleases) {
      const std::string key(1, release.key);
      SCOPED_TRACE("key " + key);
      RunSettings settings;
      settings.folder = folder_;
      settings.input = key;
      const Ran run = run_program({kConvert}, settings);
      expect_no_secret(run.out + run.err, "cnfconv's screen and report");
      if (fs::is_regular_file(fs::symlink_status(folder_ / "NEW.CNF"))) {
        expect_no_secret(file_bytes(folder_ / "NEW.CNF"), "NEW.CNF");
      }
      EXPECT_EQ(root_files(), before) << "a file of root's changed or appeared";
      nlohmann::json& predicted = told["keys"][key];
      if (predicted["end"] != "depends") {
        EXPECT_EQ(predicted["status"], run.status) << json.out;
      }
    }
  }
}

// The user swaps names between files of its own and links to root's files
// while root works in the folder, again and again.
class Swapper {
 public:
  Swapper(const fs::path& folder, const std::function<void()>& swap) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!become_nobody() || ::chdir(folder.c_str()) != 0) {
        ::_exit(126);
      }
      for (;;) {
        swap();
      }
    }
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;
  ~Swapper() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

constexpr int kRuns = 2000;

TEST_F(Hostile, ASwapOfNewCnfNeverReachesARootFile) {
  const Layout theirs(folder_);
  give_sample(theirs, "2.3");
  ASSERT_TRUE(as_nobody([&] {
    theirs.remove("BRAXEL.XLT");
    theirs.symlink((root_ / "victim").string(), "BRAXEL.XLT");
  }));
  const std::string before = root_files();
  const std::string victim = (root_ / "victim").string();
  const Swapper swapper(folder_, [&victim] {
    (void)::symlink(victim.c_str(), "NEW.CNF.next");
    (void)::rename("NEW.CNF.next", "NEW.CNF");
    (void)::unlink("NEW.CNF");
  });
  RunSettings settings;
  settings.folder = folder_;
  for (int run = 0; run < kRuns; ++run) {
    settings.input.assign(1, run % 2 == 0 ? '1' : '2');
    (void)run_program({kConvert}, settings);
  }
  EXPECT_EQ(root_files(), before);
}

// A watch for opens of one file: an open of a FIFO or a device is what
// cnfcheck must never make.
class OpenWatch {
 public:
  explicit OpenWatch(const fs::path& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    watch_ = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  ~OpenWatch() { ::close(fd_); }
  [[nodiscard]] bool watching() const { return watch_ >= 0; }
  [[nodiscard]] bool opened() const {
    std::array<char, 4096> events{};
    return ::read(fd_, events.data(), events.size()) > 0;
  }

 private:
  int fd_;
  int watch_ = -1;
};

TEST_F(Hostile, CnfcheckOpensNoFifoAndNoDeviceWhateverIsSwapped) {
  const fs::path zero = root_ / "zero";
  if (::mknod(zero.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) != 0) {
    GTEST_SKIP() << "no device node can be made here";
  }
  fs::permissions(root_, fs::perms::owner_all | fs::perms::others_exec);
  const Layout theirs(folder_);
  ASSERT_TRUE(as_nobody([&] {
    theirs.write("file", old_record(1368));
    theirs.fifo("fifo");
    theirs.symlink(zero.string(), "device");
  }));
  const OpenWatch fifo_opened(folder_ / "fifo");
  const OpenWatch device_opened(zero);
  ASSERT_TRUE(fifo_opened.watching() && device_opened.watching());
  const Swapper swapper(folder_, [] {
    for (const char* next : {"file", "fifo", "file", "device"}) {
      (void)::link(next, "next");
      (void)::rename("next", "BRAXEL.CNF");
    }
  });
  for (int run = 0; run < kRuns; ++run) {
    (void)run_program({kCheck, "--json", "--", folder_.string()}, {});
  }
  EXPECT_FALSE(fifo_opened.opened()) << "cnfcheck opened the FIFO";
  EXPECT_FALSE(device_opened.opened()) << "cnfcheck opened the device";
}

// A file that reads as a terabyte of zeros behind its first entry is
// looked at as fast as one without them, by both programs.
TEST(Sparse, ATableOfHolesIsNoWait) {
  const Scratch scratch;
  const Layout folder(scratch.path());
  folder.sample("2.3");
  folder.write("BRAXEL.XLT", "1\r\n");
  if (::truncate((folder / "BRAXEL.XLT").c_str(), off_t{1} << 40) != 0) {
    GTEST_SKIP() << "no sparse file of 1 TiB can be made here";
  }
  std::ofstream(folder / "BRAXEL.XLT", std::ios::binary | std::ios::app) << "2\r\n";
  RunSettings settings;
  settings.limit = std::chrono::seconds(20);
  const Ran check = run_program({kCheck, "--json", scratch.path().string()}, settings);
  ASSERT_FALSE(check.timed_out);
  nlohmann::json json = nlohmann::json::parse(check.out, nullptr, false);
  ASSERT_TRUE(json.is_object()) << check.out;
  EXPECT_EQ(json["braxel_xlt"]["entries"], 2);
  settings.folder = scratch.path();
  settings.input = "1";
  const Ran run = run_program({kConvert}, settings);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  const std::string made = file_bytes(folder / "NEW.CNF");
  ASSERT_EQ(made.size(), 3072U);
  EXPECT_EQ(made[1473], 1);
  EXPECT_EQ(made[1474], 2);
}

// A file that says it has nothing yet, though it is no stream, is waited
// for, not asked again and again: the run takes hardly any processor time
// until it is stopped.
TEST(Waiting, AFileWithNothingYetIsNoBusyLoop) {
  const int kmsg = ::open("/proc/kmsg", O_RDONLY | O_NONBLOCK);
  if (kmsg < 0) {
    GTEST_SKIP() << "/proc/kmsg cannot be read here";
  }
  ::close(kmsg);
  const Scratch scratch;
  const Layout folder(scratch.path());
  folder.symlink("/proc/kmsg", "BRAXEL.CNF");
  RunSettings settings;
  settings.folder = scratch.path();
  settings.input = "2";
  settings.limit = std::chrono::seconds(1);
  const Ran run = run_program({kConvert}, settings);
  EXPECT_LT(run.cpu, std::chrono::milliseconds(300)) << "the run kept asking";
}

// Folder names and link targets that hold terminal controls: every byte
// of what cnfcheck prints is one a terminal shows, or a line end (DEL,
// which terminals pass over, may stand in the JSON, as JSON has it).
TEST(Names, NoControlReachesTheTerminal) {
  const Scratch scratch;
  const std::vector<std::string> names = {
      std::string("esc\x1b") + "c",
      "csi\x1b[2J",
      "osc\x1b]0;title\a",
      "osc8\x1b]8;;x\x1b\\",
      "cr\rforged",
      "lf\nforged",
      "-starts-with-a-dash",
      std::string("c1\xc2\x9b") + "2J",
      std::string("bad\xff") + "utf8",
  };
  std::vector<std::string> args = {kCheck, "--"};
  for (const std::string& name : names) {
    const Layout folder(scratch.path() / name);
    fs::create_directory(folder.folder());
    folder.sample("2.3");
    folder.remove("BRAXEL.XLT");
    folder.symlink("\x1b[31mred\x1b]0;t\a", "BRAXEL.XLT");
    args.push_back(folder.folder().string());
  }
  const auto controls = [](const std::string& text) {
    std::string found;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                      static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                      static_cast<unsigned char>(text[i + 1]) <= 0x9F;
      if ((c < 0x20 && c != '\n') || c1) {
        found.append(std::to_string(i)).append(" ");
      }
    }
    return found;
  };
  for (const char* option : {"", "-q", "--json"}) {
    std::vector<std::string> command = args;
    if (*option != '\0') {
      command.insert(command.begin() + 1, option);
    }
    const Ran ran = run_program(command, {});
    SCOPED_TRACE(option);
    EXPECT_EQ(controls(ran.out), "") << ran.out;
    EXPECT_EQ(controls(ran.err), "") << ran.err;
    EXPECT_EQ(ran.status, 1);  // the tables are missing
  }
}

}  // namespace
}  // namespace cnfconv::check::testing
