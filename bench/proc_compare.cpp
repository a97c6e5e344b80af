// Times two commands against each other, run in turn:
//   proc_compare [--reps N] [--stdin FILE] [--dir DIR] -- A [ARGS] -- B [ARGS]
// Each run starts in a session of its own (so no controlling terminal),
// with standard input from FILE (default /dev/null) and standard output and
// error to /dev/null, in DIR.  A few runs of each come first unmeasured.
// Prints the median wall time of each in microseconds and A / B.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Command {
  std::vector<char*> argv;  // ends in nullptr
};

// The wall time of one run in microseconds, or a negative value when the
// command did not end with status 0.
double run_once(const Command& command, const char* stdin_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdin_path, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  const auto start = Clock::now();
  pid_t pid = -1;
  const int spawned =
      posix_spawnp(&pid, command.argv[0], &actions, &attributes, command.argv.data(), environ);
  int status = -1;
  if (spawned == 0) {
    waitpid(pid, &status, 0);
  }
  const auto end = Clock::now();
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return std::chrono::duration<double, std::micro>(end - start).count();
}

double median(std::vector<double> v) {
  std::ranges::sort(v);
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int usage() {
  (void)std::fputs(
      "usage: proc_compare [--reps N] [--stdin FILE] [--dir DIR] -- A [ARGS] -- B [ARGS]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 101;
  const char* stdin_path = "/dev/null";
  const char* dir = nullptr;
  int i = 1;
  for (; i < argc && std::string_view(argv[i]) != "--"; i += 2) {
    if (i + 1 >= argc) {
      return usage();
    }
    const std::string_view option = argv[i];
    if (option == "--reps") {
      reps = std::atoi(argv[i + 1]);
    } else if (option == "--stdin") {
      stdin_path = argv[i + 1];
    } else if (option == "--dir") {
      dir = argv[i + 1];
    } else {
      return usage();
    }
  }
  std::vector<Command> commands;
  for (; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--") {
      commands.emplace_back();
    } else if (!commands.empty()) {
      commands.back().argv.push_back(argv[i]);
    }
  }
  if (commands.size() != 2 || commands[0].argv.empty() || commands[1].argv.empty() || reps < 1) {
    return usage();
  }
  for (Command& c : commands) {
    c.argv.push_back(nullptr);
  }
  if (dir != nullptr && chdir(dir) != 0) {
    (void)std::fprintf(stderr, "cannot enter %s\n", dir);
    return 1;
  }

  constexpr int kWarmUp = 3;
  std::vector<double> times[2];
  for (int r = -kWarmUp; r < reps; ++r) {
    for (std::size_t c = 0; c < 2; ++c) {
      const double t = run_once(commands[c], stdin_path);
      if (t < 0) {
        (void)std::fprintf(stderr, "%s did not end with status 0\n", commands[c].argv[0]);
        return 1;
      }
      if (r >= 0) {
        times[c].push_back(t);
      }
    }
  }
  const double a = median(times[0]);
  const double b = median(times[1]);
  std::printf("%.1f %.1f %.3f\n", a, b, a / b);
  return 0;
}
