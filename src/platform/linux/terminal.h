#pragma once

#include <cstdint>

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
namespace cnfconv::platform::terminal {

// Takes the terminal `fd` for the run.  First the signals, other than the
// four break signals, that end the process or stop it get handlers that
// give the terminal its settings back and then take the default action: a
// fatal signal ends the process with that very signal, as its parent
// expects; SIGTSTP, SIGTTIN and SIGTTOU stop it, and once it is continued
// the run's modes are set again and the run goes on where it was; SIGCONT
// after any stop (SIGSTOP too) sets them again.  A signal that the process
// was started with ignored stays ignored, and one with a handler of its
// own before main() keeps it: under a sanitizer, its report of a fault
// comes first.
//
// Then, from the first moment it may, the terminal's settings are saved
// and it is set to single keys without echo, the suspend key disabled,
// and no output processing.  The interrupt and quit keys stay signals on
// the controlling terminal; on any other terminal no process would get
// those signals, so the signal keys are turned off and is_break_key()
// names their bytes.
void enter(int fd);
// Whether `byte`, read from the terminal, is its interrupt or quit key
// while the terminal sends no signals for them.
bool is_break_key(std::uint8_t byte);
// The terminal whose interrupt and quit keys are such bytes, or -1.
int break_key_terminal();
// Whether the terminal is the controlling terminal and the process is in
// the background there: a read would stop it (SIGTTIN) until it is
// brought to the foreground.
bool in_background();
// Drops what was typed ahead on the terminal, when the process may.
void discard_input();
// Gives the terminal its settings back for good.  Idempotent; a terminal
// is forgotten only once it took them back, or when it is no longer the
// process's to change.
void restore();

}  // namespace cnfconv::platform::terminal
