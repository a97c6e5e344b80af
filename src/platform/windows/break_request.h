#pragma once

#include <windows.h>

// The process's break request, from the console's control events:
// Ctrl+Break, and the system's close, logoff and shutdown events.  Ctrl+C
// is a key, never a break.  The handler only notes the request and wakes a
// waiting key read; the run acts on it at its own points.
namespace cnfconv::platform::break_request {

// Installs the control handler; safe to call more than once.  It stays to
// the end of the process, so a late event is noted and nothing more.
void arm();
bool requested();
// Notes a request from elsewhere, as the end of piped keys is one.
void note();
// A manual-reset event that is set once a request has been noted, to wait
// on beside the keyboard.
HANDLE wake_event();
// The control handler: what one console control event does.  Runs on a
// thread of the system's; TRUE when the event is handled here.
BOOL WINAPI on_control(DWORD event);

}  // namespace cnfconv::platform::break_request
