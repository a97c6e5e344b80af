#pragma once

#include <windows.h>

namespace cnfconv::platform {

// Break requests from the console's control events: Ctrl+Break, and the
// system's close, logoff and shutdown events.  Ctrl+C is a key, never a
// break.  The handler only notes the request and wakes a waiting key read;
// the run acts on it at its own points.
class BreakSignal {
 public:
  // Installs the control handler; safe to call more than once.  It stays
  // to the end of the process, so a late event is noted and nothing more.
  static void arm();
  static bool requested();
  // Notes a request from elsewhere, as the end of piped keys is one.
  static void note();
  // A manual-reset event that is set once a request has been noted, to
  // wait on beside the keyboard.
  static HANDLE wake_event();
  // The control handler: what one console control event does.  Runs on a
  // thread of the system's; TRUE when the event is handled here.
  static BOOL WINAPI on_control(DWORD event);
};

}  // namespace cnfconv::platform
