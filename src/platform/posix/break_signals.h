#pragma once

namespace cnfconv::platform {

// Break requests from signals: SIGINT (the terminal's interrupt key) and
// the system's SIGTERM, SIGHUP and SIGQUIT.  The handlers only note the
// request and wake a waiting key read; the run acts on it at its own
// points.
class BreakSignals {
 public:
  // Installs the handlers, without SA_RESTART so a blocked read returns.
  static void install();
  // SIGPIPE and SIGXFSZ are ignored, so such faults come back as errors.
  static void ignore_fault_signals();
  static bool requested();
  // Notes a request from elsewhere, as the end of piped keys is one.
  static void note();
  // A descriptor that turns readable once a request has been noted, to
  // poll beside the keyboard; -1 before install().
  static int wake_fd();
};

}  // namespace cnfconv::platform
