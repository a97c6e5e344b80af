#include "e2e/pty_session.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace cnfconv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uid_t kNobody = 65534;

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Appends what the descriptor holds now; closes it at its end.
void read_available(int& fd, std::string& into) {
  std::array<char, 4096> buffer{};
  const ssize_t n = ::read(fd, buffer.data(), buffer.size());
  if (n > 0) {
    into.append(buffer.data(), static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    close_fd(fd);
  }
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void start_child(const SpawnOptions& options, int slave, int stdin_read,
                              int stdout_write, int stderr_write, const char* path,
                              char* const* env) {
  ::setsid();
  if (slave >= 0) {
    ::ioctl(slave, TIOCSCTTY, 0);
  }
  ::dup2(stdin_read >= 0 ? stdin_read : slave, STDIN_FILENO);
  ::dup2(stdout_write, STDOUT_FILENO);
  ::dup2(stderr_write >= 0 ? stderr_write : slave, STDERR_FILENO);
  ::close_range(3, ~0U, 0);
  if (options.file_size_limit >= 0) {
    const auto limit = static_cast<rlim_t>(options.file_size_limit);
    const rlimit r{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  if (options.stack_limit >= 0) {
    const auto limit = static_cast<rlim_t>(options.stack_limit);
    const rlimit r{limit, limit};
    ::setrlimit(RLIMIT_STACK, &r);
  }
  if (options.drop_privileges && ::geteuid() == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(126);
    }
  }
  if (::chdir(options.folder.c_str()) != 0) {
    ::_exit(126);
  }
  char* const argv[] = {const_cast<char*>(path), nullptr};
  ::execve(path, argv, env);
  ::_exit(127);
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cnfconv-e2e.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    fail("mkdtemp");
  }
  path_ = pattern;
  // Open to everybody, so that a run with dropped privileges may write here.
  std::filesystem::permissions(path_, std::filesystem::perms::all);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::write(const std::string& name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ScratchFolder::copy_from(const std::filesystem::path& file) const {
  std::filesystem::copy_file(file, path_ / file.filename(),
                             std::filesystem::copy_options::overwrite_existing);
}

std::string ScratchFolder::read(const std::string& name) const {
  if (!std::filesystem::is_regular_file(path_ / name)) {
    return {};
  }
  std::ifstream in(path_ / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ScratchFolder::exists(const std::string& name) const {
  return std::filesystem::exists(std::filesystem::symlink_status(path_ / name));
}

std::filesystem::path program() { return CNFCONV_PROGRAM; }

PtySession::PtySession(const SpawnOptions& options) {
  using Keys = SpawnOptions::Keys;
  if (options.keys != Keys::kNoTerminal) {
    const winsize size{25, 80, 0, 0};
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      fail("openpty");
    }
    ::tcgetattr(slave_, &before_);
  }
  std::array<int, 2> in{-1, -1};
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> err{-1, -1};
  if (::pipe2(out.data(), O_CLOEXEC) != 0) {
    fail("pipe");
  }
  if (options.keys != Keys::kTerminal && ::pipe2(in.data(), O_CLOEXEC) != 0) {
    fail("pipe");
  }
  if (options.keys == Keys::kNoTerminal && ::pipe2(err.data(), O_CLOEXEC) != 0) {
    fail("pipe");
  }

  // Everything the child needs is made before the fork.
  std::string path = program().string();
  if (options.drop_privileges && ::geteuid() == 0) {
    // The build tree may lie where nobody cannot reach it.
    program_copy_ = std::make_unique<ScratchFolder>();
    program_copy_->copy_from(path);
    path = (program_copy_->path() / program().filename()).string();
  }
  std::vector<std::string> env_text = {"TERM=" + options.term, "LANG=" + options.lang,
                                       "PATH=/usr/bin:/bin"};
  std::vector<char*> env;
  env.reserve(env_text.size() + 1);
  for (std::string& e : env_text) {
    env.push_back(e.data());
  }
  env.push_back(nullptr);

  child_ = ::fork();
  if (child_ < 0) {
    fail("fork");
  }
  if (child_ == 0) {
    start_child(options, slave_, in[0], out[1], err[1], path.c_str(), env.data());
  }
  ::close(out[1]);
  stdout_pipe_ = out[0];
  if (in[0] >= 0) {
    ::close(in[0]);
    stdin_pipe_ = in[1];
    std::string_view keys = options.piped_keys;
    while (!keys.empty()) {
      const ssize_t n = ::write(stdin_pipe_, keys.data(), keys.size());
      if (n <= 0) {
        break;
      }
      keys.remove_prefix(static_cast<std::size_t>(n));
    }
    close_fd(stdin_pipe_);
  }
  if (err[0] >= 0) {
    ::close(err[1]);
    stderr_pipe_ = err[0];
  }
}

PtySession::~PtySession() {
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  close_fd(master_);
  close_fd(slave_);
  close_fd(stdin_pipe_);
  close_fd(stdout_pipe_);
  close_fd(stderr_pipe_);
}

void PtySession::type(std::string_view keys) const {
  if (master_ >= 0 && ::write(master_, keys.data(), keys.size()) < 0) {
    fail("write to the terminal");
  }
}

void PtySession::send_signal(int signal) const { ::kill(child_, signal); }

void PtySession::pump(std::chrono::milliseconds limit) {
  std::array<pollfd, 3> fds{pollfd{master_, POLLIN, 0}, pollfd{stdout_pipe_, POLLIN, 0},
                            pollfd{stderr_pipe_, POLLIN, 0}};
  if (::poll(fds.data(), fds.size(), static_cast<int>(limit.count())) <= 0) {
    return;
  }
  if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
    read_available(master_, screen_);
  }
  if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
    read_available(stdout_pipe_, stdout_);
  }
  if ((fds[2].revents & (POLLIN | POLLHUP)) != 0) {
    read_available(stderr_pipe_, screen_);  // no terminal: the screen is standard error
  }
}

bool PtySession::wait_for_screen(std::string_view text, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (screen_.find(text) == std::string::npos) {
    if (Clock::now() >= end) {
      return false;
    }
    pump(10ms);
  }
  return true;
}

void PtySession::drain_pipes() {
  // The program has ended: what it wrote is all there, and the pipes end.
  for (int quiet = 0; quiet < 3;) {
    const std::size_t seen = screen_.size() + stdout_.size();
    pump(10ms);
    quiet = (screen_.size() + stdout_.size() == seen) ? quiet + 1 : 0;
  }
}

int PtySession::wait_exit(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child_, &status, WNOHANG);
    if (done == child_) {
      break;
    }
    if (Clock::now() >= end) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
      child_ = -1;
      return -1;
    }
    pump(10ms);
  }
  child_ = -1;
  drain_pipes();
  if (WIFSIGNALED(status)) {
    return 128 + WTERMSIG(status);
  }
  return WEXITSTATUS(status);
}

bool PtySession::terminal_restored() const {
  if (slave_ < 0) {
    return true;
  }
  termios after{};
  ::tcgetattr(slave_, &after);
  return same_settings(before_, after);
}

std::string plain_lines(std::string_view screen) {
  constexpr std::string_view kLowIntensity = "\x1b[22;25m";
  std::string out;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen.substr(i, kLowIntensity.size()) == kLowIntensity) {
      i += kLowIntensity.size() - 1;
    } else if (screen.substr(i, 2) == "\r\n") {
      out += '\n';
      ++i;
    } else {
      out += screen[i];
    }
  }
  return out;
}

}  // namespace cnfconv::e2e
