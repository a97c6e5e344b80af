#pragma once

namespace cnfconv::platform {

// What a wait for a descriptor ended with.
enum class WaitResult {
  kReady,     // the descriptor can be read (or has reached its end) without blocking
  kTimedOut,  // the time given passed first
  kBreak,     // a break request was noted before or during the wait
};

// Break requests from signals: SIGINT (the terminal's interrupt key) and
// the system's SIGTERM, SIGHUP and SIGQUIT.  The handlers only note the
// request; the run acts on it at its own points.
class BreakSignals {
 public:
  // Installs the handlers, without SA_RESTART so a blocked read returns,
  // and unblocks the four signals.  One that the process was started with
  // ignored (as by nohup, or for a background job of a shell without job
  // control) stays ignored.
  static void install();
  // SIGPIPE and SIGXFSZ are ignored, so such faults come back as errors.
  static void ignore_fault_signals();
  static bool requested();
  // requested(), after a look without waiting at a terminal whose break
  // keys are bytes (see TerminalModes::is_break_key) for one typed there:
  // for a read that never waits, as from /dev/zero.
  static bool requested_now();
  // Notes a request from elsewhere, as the end of piped keys is one.
  static void note();
  // Waits until `fd` can be read without blocking, a break request is
  // noted, or `timeout_ms` milliseconds have passed (-1: no limit).  Every
  // wait of the process for outside input goes through here, so that a
  // break ends it at once: the break signals are held back from the look
  // at the request to the start of the wait, which lets them in again
  // atomically, so none can slip in between.  A wait for anything but the
  // keyboard also ends with a break key typed on a terminal whose break
  // keys are bytes.
  static WaitResult wait_readable(int fd, int timeout_ms);
};

}  // namespace cnfconv::platform
