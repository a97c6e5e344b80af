#include "platform/posix/terminal_signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include "platform/posix/signals_held.h"
#include "platform/posix/terminal_modes.h"

namespace cnfconv::platform {
namespace {

// Every signal whose default action ends the process, but the break
// signals (BreakSignals), SIGPIPE and SIGXFSZ (ignored) and SIGKILL (not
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
  TerminalModes::suspend();
  take_default_action(signal);
  // A fault raised by an instruction comes again when the handler
  // returns, and now ends the process.
}

void on_stop_signal(int signal) {
  const int saved_errno = errno;
  TerminalModes::suspend();
  take_default_action(signal);
  set_handler(signal, on_stop_signal);
  TerminalModes::resume();
  errno = saved_errno;
}

void on_continue(int /*signal*/) {
  const int saved_errno = errno;
  TerminalModes::resume();
  errno = saved_errno;
}

}  // namespace

void TerminalSignals::install() {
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

}  // namespace cnfconv::platform
