#pragma once

namespace cnfconv::platform {

// The signals, other than the four break signals, that end the process or
// stop it.  Each gives the terminal its settings back first, and then
// takes its default action: a fatal signal ends the process with that
// very signal, as its parent expects; SIGTSTP, SIGTTIN and SIGTTOU stop it,
// and once it is continued the run's modes are set again and the run goes
// on where it was.  SIGCONT after any stop (SIGSTOP too) sets them again.
// A signal that the process was started with ignored stays ignored.
// Signals with a handler of their own before main() keep it: under a
// sanitizer, its report of a fault comes first.
class TerminalSignals {
 public:
  // Installed once the keyboard is found to be a terminal.
  static void install();
};

}  // namespace cnfconv::platform
