#pragma once

namespace cnfconv::platform {

// What a wait for a descriptor ended with.
enum class WaitResult {
  kReady,     // the descriptor can be read (or has reached its end) without blocking
  kTimedOut,  // the time given passed first
  kBreak,     // a break request was noted before or during the wait
};

// The process's break request, and its one wait for outside input, which
// a break request ends at once.  A request is noted by the handlers of
// SIGINT (the terminal's interrupt key) and of the system's SIGTERM,
// SIGHUP and SIGQUIT, which do nothing else; by the interrupt or quit key
// read from a terminal that sends no signals for them (terminal.h); and
// by whoever finds the keys ended.  The run acts on it at its own points.
namespace break_request {

// Installs the signal handlers, without SA_RESTART so a blocked read
// returns, and unblocks the four signals.  One that the process was
// started with ignored (as by nohup, or for a background job of a shell
// without job control) stays ignored.
void install();
bool requested();
// requested(), after a look without waiting at a terminal whose break
// keys are bytes for one typed there: for a read that never waits, as
// from /dev/zero.
bool requested_now();
// Notes a request from elsewhere, as the end of piped keys is one.
void note();
// Waits until `fd` can be read without blocking, a break request is
// noted, or `timeout_ms` milliseconds have passed (-1: no limit).  Every
// wait of the process for outside input goes through here, so that a
// break ends it at once: the break signals are held back from the look
// at the request to the start of the wait, which lets them in again
// atomically, so none can slip in between.  A wait for anything but the
// keyboard also ends with a break key typed on a terminal whose break
// keys are bytes.
WaitResult wait_readable(int fd, int timeout_ms);

}  // namespace break_request
}  // namespace cnfconv::platform
