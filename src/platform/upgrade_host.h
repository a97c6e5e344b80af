#pragma once

#include <string>
#include <vector>

namespace cnfconv::platform {

// The folders named on the command line, with the wildcards * and ?
// expanded where the shell leaves that to the program (Windows): a name
// with them stands for the folders it matches, in the order of their
// names; one that matches none stays as it is.  Elsewhere the shell has
// expanded them, and the names are given back as they are.
std::vector<std::string> expand_folders(const std::vector<std::string>& names);

enum class Stream : int { kOutput = 1, kError = 2 };

// Whether the stream goes to a terminal (a console on Windows).
bool is_terminal(Stream stream);

}  // namespace cnfconv::platform
