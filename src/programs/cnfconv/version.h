#pragma once

namespace cnfconv {

// The program's name and release, "cnfconv 1.0.0", kept in the executable as
// plain text so that `strings cnfconv | grep '^cnfconv '` finds it.  Nothing
// shows it: the program takes no arguments and its screen is the original's.
extern const char kVersionText[];

}  // namespace cnfconv
