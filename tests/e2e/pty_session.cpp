/*
 * Starts a program on a new pseudo-terminal, or on pipes alone, and lets a test send it keys and
 * signals, collect its output and learn how it ended. The PtySession constructor makes every
 * descriptor and forks; the child passes through start_child to become_program, by way of run_job
 * when a job is wanted. In the parent, output is gathered only while pump runs, and the waiting
 * methods call it in their loops, so the program is not left blocked on a full pipe. wait_exit
 * reaps the child and then drains what is left, so the collected output is best compared after it.
 */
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

// The reason comes from errno, so call this directly after the failed system call, before another
// call can overwrite it.
[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    // The -1 makes a second close harmless and also takes the descriptor out of pump, since poll
    // skips negative ones.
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
    // An interrupted or empty read leaves the descriptor open for the next round; any other error
    // counts as its end.
    close_fd(fd);
  }
}

// Compares field by field, which keeps padding bytes out of the result. Line speeds are not
// compared.
bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The ends of the pipes and the terminal that the child starts with; -1
// for none.
struct ChildEnds {
  // The constructor fills these by position, so a change of order here must be made there too.
  int slave = -1;
  int stdin_read = -1;
  int stdout_write = -1;
  int stderr_write = -1;
  int job_report = -1;   // a job's shell writes the job's process id here
  int stdin_write = -1;  // a pipe's writing end as standard input
  int foreground = -1;   // a job's shell reads the test's asks for fg here
};

// In a job's shell: the report pipe, the terminal and the asks for fg.
constexpr int kReportFd = 3;
constexpr int kTerminalFd = 4;
// Must stay the highest of the three: start_child closes everything from the next number up.
constexpr int kForegroundFd = 5;

void set_limit(int resource, long value) {
  // A negative value keeps the inherited limit. Otherwise the soft and the hard limit are both
  // set, so an unprivileged program cannot raise it again.
  if (value >= 0) {
    const auto limit = static_cast<rlim_t>(value);
    const rlimit r{limit, limit};
    ::setrlimit(resource, &r);
  }
}

// The rest of the start, in the process that becomes the program.
[[noreturn]] void become_program(const SpawnOptions& options, const char* path, char* const* env) {
  for (int fd = 0; fd < 3; ++fd) {
    if (options.closed[static_cast<std::size_t>(fd)]) {
      ::close(fd);
    }
  }
  // The signal mask and ignored signals survive execve, which is why setting them here reaches the
  // program.
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signal : options.blocked_signals) {
    sigaddset(&blocked, signal);
  }
  ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
  for (const int signal : options.ignored_signals) {
    (void)::signal(signal, SIG_IGN);
  }
  // The limits come before the change of user, because raising a hard limit takes privileges.
  set_limit(RLIMIT_FSIZE, options.file_size_limit);
  set_limit(RLIMIT_NOFILE, options.open_files_limit);
  set_limit(RLIMIT_STACK, options.stack_limit);
  set_limit(RLIMIT_CORE, 0);  // the fatal signals of the tests leave no core files
  if (options.drop_privileges && ::geteuid() == 0) {
    // The user goes last: once setuid has given up root, the groups could no longer be changed.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(126);
    }
  }
  // Runs after the change of user, so that user must be able to enter the folder. An empty folder
  // name fails too. Status 126 means the preparation failed, 127 that execve did.
  if (::chdir(options.folder.c_str()) != 0) {
    ::_exit(126);
  }
  char* const argv[] = {const_cast<char*>(path), nullptr};
  ::execve(path, argv, env);
  ::_exit(127);
}

// A job's shell, as small as can be: it starts the program in a process
// group of its own, in the foreground or the background of the terminal,
// and ends with the program's status.
[[noreturn]] void run_job(const SpawnOptions& options, const char* path, char* const* env) {
  using Job = SpawnOptions::Job;
  // Holds the job back until the shell has set its process group, given it the terminal if wanted,
  // and reported its id.
  std::array<int, 2> go{-1, -1};
  if (::pipe(go.data()) != 0) {
    ::_exit(126);
  }
  // Forked before the shell ignores its signals below; otherwise the program would inherit them as
  // ignored.
  const pid_t job = ::fork();
  if (job < 0) {
    ::_exit(126);
  }
  if (job == 0) {
    ::setpgid(0, 0);
    ::close(go[1]);
    // The read ends with the shell's byte, or with end of file if the shell is gone. The shell's
    // own descriptors are then closed, so the program does not hold the report pipe open.
    char byte = 0;
    while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(go[0]);
    ::close(kReportFd);
    ::close(kTerminalFd);
    ::close(kForegroundFd);
    become_program(options, path, env);
  }
  ::close(go[0]);
  ::setpgid(job, job);
  // What a shell does for itself.
  for (const int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) {
    (void)::signal(signal, SIG_IGN);
  }
  // For a background job this is skipped, and the terminal stays with the shell's own process
  // group.
  if (options.job == Job::kForeground) {
    ::tcsetpgrp(kTerminalFd, job);
  }
  // The id must be the first thing in the pipe: the constructor reads it there, and job_stops
  // takes all that follows as stop signals.
  [[maybe_unused]] const auto reported = ::write(kReportFd, &job, sizeof job);
  [[maybe_unused]] const auto started = ::write(go[1], "g", 1);
  ::close(go[1]);
  for (;;) {
    int status = 0;
    // WUNTRACED makes this return for a stop as well as for the end of the job.
    if (::waitpid(job, &status, WUNTRACED) < 0) {
      if (errno == EINTR) {
        continue;
      }
      ::_exit(126);
    }
    if (WIFSTOPPED(status)) {
      const int stop = WSTOPSIG(status);
      [[maybe_unused]] const auto told = ::write(kReportFd, &stop, sizeof stop);
      char ask = 0;
      ssize_t asked = -1;
      // Blocks until the test asks. Without foreground_when_asked nothing is read, asked stays -1,
      // and the shell goes back to waiting with the job still stopped.
      while (options.foreground_when_asked && (asked = ::read(kForegroundFd, &ask, 1)) < 0 &&
             errno == EINTR) {
      }
      // The terminal is handed over before SIGCONT, so the job does not wake in the background and
      // stop again at its next read. The shell can do this from the background because it ignores
      // SIGTTOU.
      if (asked == 1) {
        ::tcsetpgrp(kTerminalFd, job);
        ::kill(-job, SIGCONT);
      }
      continue;
    }
    ::_exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
  }
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void start_child(const SpawnOptions& options, const ChildEnds& ends, const char* path,
                              char* const* env) {
  ::setsid();
  // Only a session leader without a terminal can take one, hence the setsid before it.
  if (ends.slave >= 0 && options.controlling_terminal) {
    ::ioctl(ends.slave, TIOCSCTTY, 0);
  }
  ::dup2(ends.stdin_write >= 0  ? ends.stdin_write
         : ends.stdin_read >= 0 ? ends.stdin_read
                                : ends.slave,
         STDIN_FILENO);
  ::dup2(ends.stdout_write, STDOUT_FILENO);
  ::dup2(ends.stderr_write >= 0 ? ends.stderr_write : ends.slave, STDERR_FILENO);
  if (options.stdout_reader_gone) {
    // With both original ends closed, standard output is the only writer of a pipe nobody can
    // read, so writing there raises SIGPIPE or fails with EPIPE.
    std::array<int, 2> gone{-1, -1};
    if (::pipe(gone.data()) == 0) {
      ::dup2(gone[1], STDOUT_FILENO);
      ::close(gone[0]);
      ::close(gone[1]);
    }
  }
  if (options.job == SpawnOptions::Job::kNone) {
    ::close_range(3, ~0U, 0);
    become_program(options, path, env);
  }
  ::dup2(ends.job_report, kReportFd);
  ::dup2(ends.slave, kTerminalFd);
  // Without an ask pipe, the number is closed so that no unrelated inherited descriptor stays
  // there.
  if (ends.foreground >= 0) {
    ::dup2(ends.foreground, kForegroundFd);
  } else {
    ::close(kForegroundFd);
  }
  ::close_range(kForegroundFd + 1, ~0U, 0);
  run_job(options, path, env);
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cnfconv-e2e.XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    fail("mkdtemp");
  }
  path_ = pattern;
  // Open to everybody, so that a run with dropped privileges may write here.
  std::filesystem::permissions(path_, std::filesystem::perms::all);
}

ScratchFolder::~ScratchFolder() {
  // Errors are swallowed because a destructor must not throw. Permissions are given back first,
  // since a folder without write or search rights cannot be emptied.
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::write(const std::string& name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Keeps the file's name and its permission bits, so a copied program stays executable.
void ScratchFolder::copy_from(const std::filesystem::path& file) const {
  std::filesystem::copy_file(file, path_ / file.filename(),
                             std::filesystem::copy_options::overwrite_existing);
}

std::string ScratchFolder::read(const std::string& name) const {
  // A missing file and an empty one both give an empty string; use exists to tell them apart.
  if (!std::filesystem::is_regular_file(path_ / name)) {
    return {};
  }
  std::ifstream in(path_ / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ScratchFolder::exists(const std::string& name) const {
  // Looks at the link itself, so a symbolic link counts even when its target is missing.
  return std::filesystem::exists(std::filesystem::symlink_status(path_ / name));
}

std::filesystem::path program() { return CNFCONV_PROGRAM; }

std::filesystem::path program_with_faults() { return CNFCONV_PROGRAM_WITH_FAULTS; }

PtySession::PtySession(const SpawnOptions& options) {
  using Keys = SpawnOptions::Keys;
  if (options.keys != Keys::kNoTerminal) {
    const winsize size{25, 80, 0, 0};
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      fail("openpty");
    }
    ::tcgetattr(slave_, &before_);
  }
  // Pairs that are not needed stay -1, and the code after the fork tests for that to know which
  // pipes exist.
  std::array<int, 2> in{-1, -1};
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> err{-1, -1};
  if (::pipe2(out.data(), O_CLOEXEC) != 0) {
    fail("pipe");
  }
  if (options.keys != Keys::kTerminal && ::pipe2(in.data(), O_CLOEXEC) != 0) {
    fail("pipe");
  }
  // Without a terminal there is no slave for standard error to fall back on, so the pipe is needed
  // then in any case.
  if ((options.keys == Keys::kNoTerminal || options.stderr_pipe) &&
      ::pipe2(err.data(), O_CLOEXEC) != 0) {
    fail("pipe");
  }
  std::array<int, 2> write_only{-1, -1};
  if (options.stdin_write_only && ::pipe2(write_only.data(), O_CLOEXEC) != 0) {
    fail("pipe");
  }
  std::array<int, 2> report{-1, -1};
  if (options.job != SpawnOptions::Job::kNone && ::pipe2(report.data(), O_CLOEXEC) != 0) {
    fail("pipe");
  }
  std::array<int, 2> foreground{-1, -1};
  if (options.foreground_when_asked && ::pipe2(foreground.data(), O_CLOEXEC) != 0) {
    fail("pipe");
  }

  // Everything the child needs is made before the fork.
  std::string path = (options.program.empty() ? program() : options.program).string();
  if (options.drop_privileges && ::geteuid() == 0) {
    // The build tree may lie where nobody cannot reach it.
    program_copy_ = std::make_unique<ScratchFolder>();
    program_copy_->copy_from(path);
    path = (program_copy_->path() / std::filesystem::path(path).filename()).string();
  }
  std::vector<std::string> env_text = {"TERM=" + options.term, "LANG=" + options.lang,
                                       "PATH=/usr/bin:/bin"};
  // Entries are appended, so one that names TERM, LANG or PATH adds a second entry instead of
  // replacing the first.
  env_text.insert(env_text.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> env;
  env.reserve(env_text.size() + 1);
  for (std::string& e : env_text) {
    // These pointers lead into env_text, which must not change or go away before the fork.
    env.push_back(e.data());
  }
  env.push_back(nullptr);

  child_ = ::fork();
  if (child_ < 0) {
    fail("fork");
  }
  if (child_ == 0) {
    start_child(options,
                ChildEnds{slave_, in[0], out[1], err[1], report[1], write_only[1], foreground[0]},
                path.c_str(), env.data());
  }
  if (foreground[0] >= 0) {
    ::close(foreground[0]);
    foreground_ = foreground[1];
  }
  if (write_only[0] >= 0) {
    ::close(write_only[1]);
    // Kept open unread, so that the program's standard input remains a pipe with a living reader.
    held_reader_ = write_only[0];
  }
  program_ = child_;
  if (report[0] >= 0) {
    ::close(report[1]);
    pid_t job = -1;
    // Waits until the shell has reported the job. The parent's writing end is closed first, so a
    // shell that died early gives end of file here instead of a hang.
    const ssize_t n = ::read(report[0], &job, sizeof job);
    job_report_ = report[0];
    if (n != sizeof job) {
      fail("start of the job");
    }
    program_ = job;
  }
  ::close(out[1]);
  stdout_pipe_ = out[0];
  if (in[0] >= 0) {
    ::close(in[0]);
    // A blocking pipe: keys beyond its capacity make the constructor wait until the program reads.
    stdin_pipe_ = in[1];
    // The program may have closed its standard input already.
    pipe_keys(options.piped_keys);
    if (!options.keys_held_open) {
      close_fd(stdin_pipe_);
    }
  }
  if (err[0] >= 0) {
    ::close(err[1]);
    stderr_pipe_ = err[0];
  }
}

PtySession::~PtySession() {
  // After wait_exit child_ is -1 and nothing is signalled. The program's copy is a member, so it
  // is removed only after this body has killed the program.
  if (child_ > 0) {
    // The shell of a job has not reaped the job yet, so its number is
    // still the job's.
    ::kill(program_, SIGKILL);
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  close_fd(master_);
  close_fd(slave_);
  close_fd(stdin_pipe_);
  close_fd(stdout_pipe_);
  close_fd(stderr_pipe_);
  close_fd(held_reader_);
  close_fd(job_report_);
  close_fd(foreground_);
}

void PtySession::type(std::string_view keys) const {
  if (master_ >= 0 && ::write(master_, keys.data(), keys.size()) < 0) {
    fail("write to the terminal");
  }
}

void PtySession::pipe_keys(std::string_view keys) const {
  if (stdin_pipe_ < 0) {
    return;
  }
  // A program that has ended reads no more: the write fails, and the
  // SIGPIPE it raises is taken here instead of ending the test.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &pipe_signal, &before);
  [[maybe_unused]] const auto written = ::write(stdin_pipe_, keys.data(), keys.size());
  // Takes the pending SIGPIPE without waiting. Left pending, it would be delivered as soon as the
  // old mask is restored.
  const timespec no_wait{};
  ::sigtimedwait(&pipe_signal, nullptr, &no_wait);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void PtySession::end_keys() { close_fd(stdin_pipe_); }

void PtySession::send_signal(int signal) const { ::kill(program_, signal); }

void PtySession::foreground() const {
  // A byte written before the job stops waits in the pipe; each stop uses up one.
  if (foreground_ >= 0 && ::write(foreground_, "f", 1) != 1) {
    fail("ask for fg");
  }
}

bool PtySession::wait_stopped(bool stopped, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  const std::string stat_path = "/proc/" + std::to_string(program_) + "/stat";
  for (;;) {
    // "pid (name) state ...": the state follows the last parenthesis.
    std::ifstream in(stat_path);
    const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Searching from the back copes with names that hold spaces or parentheses: in "12 (a) b) T 1"
    // the last parenthesis is found, and the state T stands two characters on.
    const std::size_t close = stat.rfind(')');
    const bool is_stopped = close != std::string::npos && close + 2 < stat.size() &&
                            (stat[close + 2] == 'T' || stat[close + 2] == 't');
    // A process that is gone gives an empty text, which counts as not stopped, so waiting for
    // false then succeeds at once.
    if (is_stopped == stopped) {
      return true;
    }
    if (Clock::now() >= end) {
      return false;
    }
    pump(10ms);
  }
}

bool PtySession::wait_raw_mode(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    const termios now = terminal_settings();
    // Both flags must be clear. Without a terminal the settings are all zero, so this is true at
    // once.
    if ((now.c_lflag & (ICANON | ECHO)) == 0) {
      return true;
    }
    if (Clock::now() >= end) {
      return false;
    }
    pump(10ms);
  }
}

termios PtySession::terminal_settings() const {
  termios now{};
  if (slave_ >= 0) {
    ::tcgetattr(slave_, &now);
  }
  return now;
}

std::vector<int> PtySession::job_stops() {
  std::vector<int> stops;
  int stop = 0;
  // Reads until the shell's end of the pipe closes, so calling it while the job still runs blocks.
  // A second call gives an empty list.
  while (job_report_ >= 0 && ::read(job_report_, &stop, sizeof stop) == sizeof stop) {
    stops.push_back(stop);
  }
  close_fd(job_report_);
  return stops;
}

void PtySession::reset_terminal() const {
  if (slave_ >= 0) {
    ::tcsetattr(slave_, TCSANOW, &before_);
  }
}

int PtySession::unread_input() const {
  int count = 0;
  if (slave_ >= 0) {
    ::ioctl(slave_, FIONREAD, &count);
  }
  return count;
}

void PtySession::pump(std::chrono::milliseconds limit) {
  // Closed descriptors are -1 here and poll passes over them; with all three closed the call is
  // simply a sleep, which still paces the callers' loops.
  std::array<pollfd, 3> fds{pollfd{master_, POLLIN, 0}, pollfd{stdout_pipe_, POLLIN, 0},
                            pollfd{stderr_pipe_, POLLIN, 0}};
  if (::poll(fds.data(), fds.size(), static_cast<int>(limit.count())) <= 0) {
    return;
  }
  // POLLHUP is taken too, so that the read meets the end and closes the descriptor; otherwise each
  // later poll would return at once.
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
  // Searches everything since the start, so text that appeared before the call matches
  // immediately.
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
    // Stops after three rounds in a row without new bytes. Sizes of 100, 140, 140, 140, 140 give
    // quiet 0, 1, 2, 3. The terminal never reports an end, because this process keeps the slave
    // open itself.
    const std::size_t seen = screen_.size() + stdout_.size();
    pump(10ms);
    quiet = (screen_.size() + stdout_.size() == seen) ? quiet + 1 : 0;
  }
}

int PtySession::wait_exit(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  int status = 0;
  for (;;) {
    // WNOHANG leaves room to pump between looks; a program blocked on a full pipe would otherwise
    // never end.
    const pid_t done = ::waitpid(child_, &status, WNOHANG);
    if (done == child_) {
      break;
    }
    if (Clock::now() >= end) {
      ::kill(program_, SIGKILL);
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
      // The child is reaped, so its number may be given to another process; -1 keeps the
      // destructor from killing that one.
      child_ = -1;
      return -1;
    }
    pump(10ms);
  }
  child_ = -1;
  drain_pipes();
  if (WIFSIGNALED(status)) {
    // A program killed by signal 9 gives 137 here. As a job it gives the same, since its shell
    // exits with 137 and that status is returned below.
    return 128 + WTERMSIG(status);
  }
  return WEXITSTATUS(status);
}

bool PtySession::terminal_restored() const {
  // No terminal means nothing to restore, which counts as restored.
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
      // The loop's own step adds the last one: the sequence has 8 characters, so i moves by 7
      // here. A carriage return without a line feed is kept.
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
