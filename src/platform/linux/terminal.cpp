#include "platform/linux/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>

namespace cnfconv::platform::terminal {
namespace {

// Holds back every signal for its lifetime, so that no handler runs while
// the state it shares with the main flow is changed.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_{};
};

// Written by the main flow with every signal held back, read and changed
// by the handlers, which never nest.
struct State {
  int fd = -1;               // the keyboard's terminal, from enter() to restore()
  bool controlling = false;  // whether it is the process's controlling terminal
  bool saved = false;        // whether `found` holds its settings
  termios found{};
  termios raw{};
  volatile std::sig_atomic_t applied = 0;  // whether `raw` is in force
};
State g_state;

termios raw_from(const termios& found, bool signal_keys) {
  termios raw = found;
  // Keys one at a time, as typed: no line editing, no echo, Enter as CR,
  // no flow control keys, no literal-next key.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  if (signal_keys) {
    raw.c_lflag |= ISIG;
  } else {
    raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  }
  // The interrupt key must not make the terminal drop output: the run
  // still shows its next line in full after a break, and drops the keys
  // typed ahead itself.
  raw.c_lflag |= NOFLSH;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  // The program writes CR LF itself; a lone LF only moves down.
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Whether the process may change the terminal now.  tcsetattr() and
// tcflush() from a background process group would stop the process with
// SIGTTOU, or, with that signal held back, change a terminal that belongs
// to the foreground.
bool may_change() {
  return g_state.fd >= 0 && (!g_state.controlling || ::tcgetpgrp(g_state.fd) == ::getpgrp());
}

// Sets the run's modes when the process may; otherwise the terminal is not
// the run's now, and whatever the run had set belongs to the foreground.
void apply() {
  if (!may_change()) {
    g_state.applied = 0;
    return;
  }
  if (!g_state.saved) {
    // Saved only now: a background job would find the settings of the
    // shell's line editor.
    if (::tcgetattr(g_state.fd, &g_state.found) != 0) {
      return;
    }
    g_state.raw = raw_from(g_state.found, g_state.controlling);
    g_state.saved = true;
  }
  if (::tcsetattr(g_state.fd, TCSANOW, &g_state.raw) == 0) {
    g_state.applied = 1;
  }
}

// Gives the found settings back.
void give_back(int when) {
  if (g_state.applied == 0) {
    return;
  }
  if (!may_change() || ::tcsetattr(g_state.fd, when, &g_state.found) == 0) {
    g_state.applied = 0;
  }
}

// For the signal handlers; async-signal-safe.  suspend() gives the found
// settings back while the run still wants its own; resume() sets the
// run's modes again, as far as the process may now.
void suspend() { give_back(TCSANOW); }

void resume() {
  if (g_state.fd >= 0) {
    apply();
  }
}

// Every signal whose default action ends the process, but the break
// signals (break_request.h), SIGPIPE and SIGXFSZ (ignored) and SIGKILL (not
// to be caught); the real-time signals come on top.
constexpr std::array kFatalSignals = {
    SIGILL,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

constexpr std::array kStopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};

// A stack of the handlers' own, so that a stack overflow (SIGSEGV) gives
// the terminal back too.
constexpr std::size_t kHandlerStackSize = std::size_t{64} * 1024;
alignas(16) std::array<unsigned char, kHandlerStackSize> g_handler_stack{};

struct sigaction action_of(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // The handlers never nest: each runs with every other signal held back.
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  return action;
}

void set_handler(int signal, void (*handler)(int)) {
  const struct sigaction action = action_of(handler);
  ::sigaction(signal, &action, nullptr);
}

// Only over the default action: a signal ignored at the start stays
// ignored, and a handler that a runtime put there before main() (a
// sanitizer's, which reports the fault) stays in place.  One call in the
// usual case, where the default is found: the handler goes in, and what
// was found goes back otherwise.  The caller holds the signals back
// meanwhile, so none meets the wrong handler.
void install_over_default(int signal, void (*handler)(int)) {
  const struct sigaction action = action_of(handler);
  struct sigaction found {};
  if (::sigaction(signal, &action, &found) != 0) {
    return;
  }
  if ((found.sa_flags & SA_SIGINFO) != 0 || found.sa_handler != SIG_DFL) {
    ::sigaction(signal, &found, nullptr);
  }
}

// The default action of `signal`, now: it ends or stops the process
// before this returns (after a stop, once the process is continued).
void take_default_action(int signal) {
  set_handler(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigset_t before;
  ::sigprocmask(SIG_UNBLOCK, &only, &before);
  (void)::raise(signal);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void on_fatal_signal(int signal) {
  suspend();
  take_default_action(signal);
  // A fault raised by an instruction comes again when the handler
  // returns, and now ends the process.
}

void on_stop_signal(int signal) {
  const int saved_errno = errno;
  suspend();
  take_default_action(signal);
  set_handler(signal, on_stop_signal);
  resume();
  errno = saved_errno;
}

void on_continue(int /*signal*/) {
  const int saved_errno = errno;
  resume();
  errno = saved_errno;
}

// The handlers of the signals that end or stop the process (enter()).
void install_signal_handlers() {
  stack_t found{};
  if (::sigaltstack(nullptr, &found) == 0 && (found.ss_flags & SS_DISABLE) != 0) {
    stack_t stack{};
    stack.ss_sp = g_handler_stack.data();
    stack.ss_size = g_handler_stack.size();
    ::sigaltstack(&stack, nullptr);
  }
  // An ignored signal that comes meanwhile is dropped when it is ignored
  // again; any other comes once the handlers are in.
  const SignalsHeld held;
  for (const int signal : kFatalSignals) {
    install_over_default(signal, on_fatal_signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    install_over_default(signal, on_fatal_signal);
  }
  for (const int signal : kStopSignals) {
    install_over_default(signal, on_stop_signal);
  }
  install_over_default(SIGCONT, on_continue);
}

}  // namespace

void enter(int fd) {
  install_signal_handlers();
  const SignalsHeld held;
  g_state.fd = fd;
  g_state.saved = false;
  g_state.applied = 0;
  g_state.controlling = ::tcgetsid(fd) >= 0;
  apply();
}

bool is_break_key(std::uint8_t byte) {
  if (g_state.fd < 0 || g_state.controlling || !g_state.saved || byte == _POSIX_VDISABLE) {
    return false;
  }
  return byte == g_state.found.c_cc[VINTR] || byte == g_state.found.c_cc[VQUIT];
}

int break_key_terminal() {
  return g_state.fd >= 0 && !g_state.controlling && g_state.saved ? g_state.fd : -1;
}

bool in_background() { return g_state.fd >= 0 && !may_change(); }

void discard_input() {
  const SignalsHeld held;
  if (may_change()) {
    ::tcflush(g_state.fd, TCIFLUSH);
  }
}

void restore() {
  const SignalsHeld held;
  // Drained first: the text written so far is shown with the run's own
  // output settings.
  give_back(TCSADRAIN);
  if (g_state.applied == 0) {
    g_state.fd = -1;
  }
}

}  // namespace cnfconv::platform::terminal
