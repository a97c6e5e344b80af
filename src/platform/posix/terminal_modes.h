#pragma once

#include <cstdint>

namespace cnfconv::platform {

// The keyboard's terminal in the raw mode the dialogue needs, and given
// back as found: at the end of the run, and for a while whenever a signal
// stops the process or ends it.  There is one keyboard per process, so
// the state is the process's own.
//
// On the process's controlling terminal the modes are changed, and its
// input flushed, only while the process is in the terminal's foreground
// process group: a background job leaves the terminal to the foreground.
// Any other terminal (the process started under setsid, say) does not
// stop the process for it, and is the run's to set.
class TerminalModes {
 public:
  // Takes the terminal `fd` for the run: from the first moment it may, its
  // settings are saved and it is set to single keys without echo, the
  // suspend key disabled, and no output processing.  The interrupt and
  // quit keys stay signals on the controlling terminal; on any other
  // terminal no process would get those signals, so the signal keys are
  // turned off and is_break_key() names their bytes.
  static void enter(int fd);
  // Whether `byte`, read from the terminal, is its interrupt or quit key
  // while the terminal sends no signals for them.
  static bool is_break_key(std::uint8_t byte);
  // The terminal whose interrupt and quit keys are such bytes, or -1.
  static int break_key_terminal();
  // Whether the terminal is the controlling terminal and the process is
  // in the background there: a read would stop it (SIGTTIN) until it is
  // brought to the foreground.
  static bool in_background();
  // Drops what was typed ahead on the terminal, when the process may.
  static void discard_input();
  // Gives the terminal its settings back for good.  Idempotent; a
  // terminal is forgotten only once it took them back, or when it is no
  // longer the process's to change.
  static void restore();

  // For signal handlers; async-signal-safe.  suspend() gives the found
  // settings back while the run still wants its own; resume() sets the
  // run's modes again, as far as the process may now.
  static void suspend();
  static void resume();
};

}  // namespace cnfconv::platform
