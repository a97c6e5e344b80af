#pragma once

namespace cnfconv::platform {

// Sets up the process on this operating system (signals, screen, keyboard,
// files), runs the conversion in the current directory and gives the exit
// status.  Each platform folder provides its own.
int run_on_host();

}  // namespace cnfconv::platform
