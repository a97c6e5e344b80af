#include "platform/posix/break_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace cnfconv::platform {
namespace {

volatile std::sig_atomic_t g_requested = 0;
// The self-pipe: the handler writes a byte, a waiting poll() wakes up.
std::array<int, 2> g_pipe = {-1, -1};

void on_break_signal(int /*signal*/) {
  g_requested = 1;
  if (g_pipe[1] >= 0) {
    const char byte = 1;
    // Full pipe or not, the request is noted; nothing else to do here.
    [[maybe_unused]] const auto ignored = ::write(g_pipe[1], &byte, 1);
  }
}

constexpr std::array<int, 4> kBreakSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

void BreakSignals::install() {
  if (g_pipe[0] < 0 && ::pipe(g_pipe.data()) == 0) {
    for (const int fd : g_pipe) {
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
  }
  struct sigaction action {};
  action.sa_handler = on_break_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (const int signal : kBreakSignals) {
    ::sigaction(signal, &action, nullptr);
  }
}

void BreakSignals::ignore_fault_signals() {
  (void)std::signal(SIGPIPE, SIG_IGN);
  (void)std::signal(SIGXFSZ, SIG_IGN);
}

bool BreakSignals::requested() { return g_requested != 0; }

void BreakSignals::note() { on_break_signal(0); }

WaitResult BreakSignals::wait_readable(int fd, int timeout_ms) {
  for (;;) {
    if (requested()) {
      return WaitResult::kBreak;
    }
    std::array<pollfd, 2> fds = {{{fd, POLLIN, 0}, {g_pipe[0], POLLIN, 0}}};
    const int ready = ::poll(fds.data(), g_pipe[0] >= 0 ? 2 : 1, timeout_ms);
    if (ready < 0 && errno == EINTR) {
      continue;  // a signal: a break request is looked at above
    }
    if (ready == 0) {
      return WaitResult::kTimedOut;
    }
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
      return WaitResult::kBreak;
    }
    // Ready, or an error that the read will meet and report.
    return WaitResult::kReady;
  }
}

}  // namespace cnfconv::platform
