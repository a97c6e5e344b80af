#include "run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <fstream>

namespace cnfconv::check::testing {
namespace {

namespace fs = std::filesystem;

class ScratchFiles {
 public:
  ScratchFiles() {
    std::string pattern = (fs::temp_directory_path() / "cnfcheck-run.XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      dir_ = pattern;
    }
  }
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;
  ~ScratchFiles() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  [[nodiscard]] fs::path operator/(const char* name) const { return dir_ / name; }

 private:
  fs::path dir_;
};

// The output goes to pipes, which no file size limit applies to.
[[noreturn]] void start_child(const std::vector<std::string>& argv, const RunSettings& settings,
                              const ScratchFiles& files, int out, int err) {
  ::setsid();
  const int in = ::open((files / "in").c_str(), O_RDONLY);
  if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
    ::_exit(126);
  }
  if (settings.file_size_limit) {
    const struct rlimit limit = {*settings.file_size_limit, *settings.file_size_limit};
    (void)::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (settings.user && (::setgroups(settings.groups.size(), settings.groups.data()) != 0 ||
                        ::setgid(*settings.user) != 0 || ::setuid(*settings.user) != 0)) {
    ::_exit(126);
  }
  if (::chdir(settings.folder.c_str()) != 0) {
    ::_exit(126);
  }
  ::setenv("LANG", "C.UTF-8", 1);
  ::unsetenv("LC_ALL");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

}  // namespace

Ran run_program(const std::vector<std::string>& argv, const RunSettings& settings) {
  Ran ran;
  const ScratchFiles files;
  std::ofstream(files / "in", std::ios::binary) << settings.input;
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> err{-1, -1};
  if (::pipe2(out.data(), O_CLOEXEC) != 0 || ::pipe2(err.data(), O_CLOEXEC) != 0) {
    return ran;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    start_child(argv, settings, files, out[1], err[1]);
  }
  ::close(out[1]);
  ::close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + settings.limit;
  std::array<struct pollfd, 2> ends = {{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
  std::array<std::string*, 2> texts = {&ran.out, &ran.err};
  while (ends[0].fd >= 0 || ends[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ran.timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(ends.data(), ends.size(), static_cast<int>(left.count())) < 0) {
      continue;
    }
    for (std::size_t i = 0; i < ends.size(); ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) {
        continue;
      }
      std::array<char, 4096> buffer{};
      const ssize_t n = ::read(ends[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        texts[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else {
        ::close(ends[i].fd);
        ends[i].fd = -1;
      }
    }
  }
  for (const struct pollfd& end : ends) {
    if (end.fd >= 0) {
      ::close(end.fd);
    }
  }
  int wait_status = 0;
  struct rusage usage {};
  ::wait4(pid, &wait_status, 0, &usage);
  const auto micros = [](const struct timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
  };
  ran.cpu = micros(usage.ru_utime) + micros(usage.ru_stime);
  ran.peak_kib = usage.ru_maxrss;
  if (!ran.timed_out && WIFEXITED(wait_status)) {
    ran.status = WEXITSTATUS(wait_status);
  }
  return ran;
}

}  // namespace cnfconv::check::testing
