#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cnfconv::platform {

// The folders named on the command line, with the wildcards * and ?
// expanded where the shell leaves that to the program (Windows): a name
// with them stands for the folders it matches, in the order of their
// names; one that matches none stays as it is.  Elsewhere the shell has
// expanded them, and the names are given back as they are.
std::vector<std::string> expand_folders(const std::vector<std::string>& names);

// Makes ready the process that works on many folders: a file that cannot
// grow beyond the size limit fails its write (rather than ending the
// process), and as many files may be open as the system lets it.
void prepare_upgrade_process();

// How many files the process may hold open at once.
std::size_t open_files_limit();

enum class Stream : int { kOutput = 1, kError = 2 };

// Whether the stream goes to a terminal (a console on Windows).
bool is_terminal(Stream stream);

}  // namespace cnfconv::platform
