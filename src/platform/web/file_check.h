#pragma once

#include <string>

#include "platform/web/memory_folder.h"

namespace cnfconv::platform {

// What cnfcheck tells of a folder that holds these files, in its words:
// which key BRAXEL.CNF calls for and the version each key reads, what the
// translation table reader makes of BRAXEL.XLT (an invalid entry as
// "BRAXEL.XLT:LINE:COLUMN: 'TOKEN' is not a number"), how the run ends
// with each key, found by the run itself on a copy of the folder, and the
// verdict.  One line each, each with its line end.
std::string check_text(const MemoryFolder& folder);

}  // namespace cnfconv::platform
