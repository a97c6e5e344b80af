#include "platform/posix/terminal_modes.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "platform/posix/signals_held.h"

namespace cnfconv::platform {
namespace {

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

}  // namespace

void TerminalModes::enter(int fd) {
  const SignalsHeld held;
  g_state.fd = fd;
  g_state.saved = false;
  g_state.applied = 0;
  g_state.controlling = ::tcgetsid(fd) >= 0;
  apply();
}

bool TerminalModes::is_break_key(std::uint8_t byte) {
  if (g_state.fd < 0 || g_state.controlling || !g_state.saved || byte == _POSIX_VDISABLE) {
    return false;
  }
  return byte == g_state.found.c_cc[VINTR] || byte == g_state.found.c_cc[VQUIT];
}

int TerminalModes::break_key_terminal() {
  return g_state.fd >= 0 && !g_state.controlling && g_state.saved ? g_state.fd : -1;
}

bool TerminalModes::in_background() { return g_state.fd >= 0 && !may_change(); }

void TerminalModes::discard_input() {
  const SignalsHeld held;
  if (may_change()) {
    ::tcflush(g_state.fd, TCIFLUSH);
  }
}

void TerminalModes::restore() {
  const SignalsHeld held;
  // Drained first: the text written so far is shown with the run's own
  // output settings.
  give_back(TCSADRAIN);
  if (g_state.applied == 0) {
    g_state.fd = -1;
  }
}

void TerminalModes::suspend() { give_back(TCSANOW); }

void TerminalModes::resume() {
  if (g_state.fd >= 0) {
    apply();
  }
}

}  // namespace cnfconv::platform
