#pragma once

#include <string>

#include "platform/web/memory_folder.h"

namespace cnfconv::platform {

// What cnfcheck tells of a folder that holds these files, in its own words
// (check/text_output.h), found as cnfcheck finds it: by running the
// conversion with each key on the files, with nothing made in the folder.
// One line each, each with its line end.
std::string check_text(MemoryFolder& folder);

}  // namespace cnfconv::platform
