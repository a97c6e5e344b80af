#include "platform/linux/break_request.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

#include "platform/linux/terminal.h"

namespace cnfconv::platform::break_request {
namespace {

volatile std::sig_atomic_t g_requested = 0;

void on_break_signal(int /*signal*/) { g_requested = 1; }

constexpr auto kBreakSignals = std::to_array({SIGINT, SIGTERM, SIGHUP, SIGQUIT});

sigset_t break_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kBreakSignals) {
    sigaddset(&set, signal);
  }
  return set;
}

timespec now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

// The time from now to `deadline`, never below zero.
timespec left_until(const timespec& deadline) {
  const timespec t = now();
  long long ns = (static_cast<long long>(deadline.tv_sec) - t.tv_sec) * 1'000'000'000LL +
                 (deadline.tv_nsec - t.tv_nsec);
  ns = ns < 0 ? 0 : ns;
  return {static_cast<time_t>(ns / 1'000'000'000LL), static_cast<long>(ns % 1'000'000'000LL)};
}

timespec after_ms(int ms) {
  timespec t = now();
  t.tv_sec += ms / 1000;
  t.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000L;
  if (t.tv_nsec >= 1'000'000'000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1'000'000'000L;
  }
  return t;
}

// On a terminal whose interrupt and quit keys are bytes (the run started
// under setsid), no signal tells of them while the run waits for a file or
// reads one on: what was typed there is read and looked at instead.  The
// run takes no keys after the menu, so the other bytes go unused.
bool break_key_in(int keys) {
  std::array<std::uint8_t, 64> typed{};
  const ssize_t n = ::read(keys, typed.data(), typed.size());
  return n > 0 && std::any_of(typed.begin(), typed.begin() + n, terminal::is_break_key);
}

WaitResult wait_with(int fd, int timeout_ms, const sigset_t& during) {
  const timespec deadline = timeout_ms >= 0 ? after_ms(timeout_ms) : timespec{};
  // The keyboard waits itself for its break key; anything else also
  // watches the break-key terminal, until that hangs up.
  const int keys = terminal::break_key_terminal();
  bool watch_keys = keys >= 0 && keys != fd;
  for (;;) {
    if (requested()) {
      return WaitResult::kBreak;
    }
    std::array<pollfd, 2> p{{{fd, POLLIN, 0}, {keys, POLLIN, 0}}};
    timespec left{};
    if (timeout_ms >= 0) {
      left = left_until(deadline);
    }
    const int ready =
        ::ppoll(p.data(), watch_keys ? 2 : 1, timeout_ms >= 0 ? &left : nullptr, &during);
    if (ready < 0 && errno == EINTR) {
      continue;  // a signal: a break request is looked at above
    }
    if (watch_keys && ready > 0 && p[1].revents != 0) {
      if ((p[1].revents & POLLIN) != 0 && break_key_in(keys)) {
        note();
      }
      watch_keys = (p[1].revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
      if (p[0].revents == 0) {
        continue;
      }
    }
    if (requested()) {
      return WaitResult::kBreak;
    }
    // Ready, or an error that the read will meet and report.
    return ready == 0 ? WaitResult::kTimedOut : WaitResult::kReady;
  }
}

}  // namespace

void install() {
  struct sigaction action {};
  action.sa_handler = on_break_signal;
  action.sa_mask = break_set();
  action.sa_flags = 0;
  for (const int signal : kBreakSignals) {
    struct sigaction found {};
    if (::sigaction(signal, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal, &action, nullptr);
  }
  const sigset_t breaks = break_set();
  ::sigprocmask(SIG_UNBLOCK, &breaks, nullptr);
}

bool requested() { return g_requested != 0; }

bool requested_now() {
  const int keys = terminal::break_key_terminal();
  pollfd p{keys, POLLIN, 0};
  if (g_requested == 0 && keys >= 0 && ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0 &&
      break_key_in(keys)) {
    g_requested = 1;
  }
  return g_requested != 0;
}

void note() { g_requested = 1; }

WaitResult wait_readable(int fd, int timeout_ms) {
  const sigset_t breaks = break_set();
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &breaks, &before);
  sigset_t during = before;
  for (const int signal : kBreakSignals) {
    sigdelset(&during, signal);
  }
  const WaitResult result = wait_with(fd, timeout_ms, during);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return result;
}

}  // namespace cnfconv::platform::break_request
