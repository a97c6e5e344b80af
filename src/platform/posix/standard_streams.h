#pragma once

namespace cnfconv::platform {

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed, before anything else opens a file: otherwise the next file or
// pipe of the run would take that number, and the keys, the report or the
// screen would go to it.  So a closed standard input reads as ended, and a
// closed standard output or error takes what is written and keeps nothing.
void open_missing_standard_streams();

}  // namespace cnfconv::platform
