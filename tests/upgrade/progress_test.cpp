// The progress line on a terminal: shown on standard error while the
// work goes on for more than a second, redrawn over itself, blanked at the
// end, and never on standard output or when standard error is no terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scratch.h"

namespace cnfconv::check::testing {
namespace {

namespace fs = std::filesystem;

const std::string kUpgrade = CNFUPGRADE_PROGRAM;
// One folder named this many times: work enough for a few seconds.
constexpr int kTimes = 120000;

TEST(Progress, OnATerminalWhileTheWorkGoesOn) {
  Scratch scratch;
  const Layout model(scratch.path() / "m");
  fs::create_directory(model.folder());
  model.sample("2.3");
  const fs::path out = scratch.path() / "out";
  std::vector<std::string> args{kUpgrade, "--dry-run", "-q", "-j", "1"};
  args.insert(args.end(), kTimes, "m");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  const auto begun = std::chrono::steady_clock::now();
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Standard output to a file, standard error the terminal; --dry-run
    // changes nothing, so the folder stays as it is for every time.
    const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0 || ::chdir(scratch.path().c_str()) != 0) {
      ::_exit(126);
    }
    ::execv(kUpgrade.c_str(), argv.data());
    ::_exit(127);
  }
  std::string screen;
  std::array<char, 4096> buffer{};
  for (ssize_t n; (n = ::read(terminal, buffer.data(), buffer.size())) > 0;) {
    screen.append(buffer.data(), static_cast<std::size_t>(n));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(terminal);
  const auto took = std::chrono::steady_clock::now() - begun;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << screen;
  if (took < std::chrono::milliseconds(2500)) {
    GTEST_SKIP() << "the run took less than 2.5 s here: too little work to show progress";
  }
  const std::string lines(std::istreambuf_iterator<char>(std::ifstream(out).rdbuf()), {});
  EXPECT_EQ(lines, "");  // -q: every folder would be upgraded, and that is not told
  EXPECT_NE(screen.find(" of 120000 folders: "), std::string::npos) << screen.substr(0, 200);
  EXPECT_NE(screen.find(" would be upgraded, 0 already, 0 skipped, 0 would fail"),
            std::string::npos)
      << screen.substr(0, 200);
  EXPECT_EQ(screen.find('\033'), std::string::npos) << "no control sequence";
  EXPECT_EQ(screen.front(), '\r');
  // The last thing on the screen blanks the line and goes back to its start.
  ASSERT_GE(screen.size(), 2U);
  EXPECT_EQ(screen.back(), '\r');
  EXPECT_EQ(screen.find_first_not_of(' ', screen.rfind('\r', screen.size() - 2) + 1),
            screen.size() - 1);
}

}  // namespace
}  // namespace cnfconv::check::testing
