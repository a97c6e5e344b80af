#include "platform/windows/break_request.h"

#include <atomic>

namespace cnfconv::platform::break_request {
namespace {

// The control handler runs on a thread of its own, hence atomics.
std::atomic<bool> g_requested{false};
std::atomic<bool> g_armed{false};

// Windows ends the process as soon as the handler returns from a close,
// logoff or shutdown event (and by force after a few seconds in any
// case).  The handler waits, so that the run can end first, at its own
// point and with its own status.
constexpr DWORD kClosingWaitMs = 10'000;

}  // namespace

BOOL WINAPI on_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      // Only raised while the keyboard is not the console (keys from a
      // pipe); at the console Ctrl+C is the key 3.  Never a break.
      return TRUE;
    case CTRL_BREAK_EVENT:
      note();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      note();
      ::Sleep(kClosingWaitMs);
      return TRUE;
    default:
      return FALSE;
  }
}

HANDLE wake_event() {
  static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

void note() {
  g_requested = true;
  ::SetEvent(wake_event());
}

bool requested() { return g_requested; }

void arm() {
  (void)wake_event();  // made before any handler can need it
  if (!g_armed.exchange(true)) {
    ::SetConsoleCtrlHandler(on_control, TRUE);
  }
}

}  // namespace cnfconv::platform::break_request
