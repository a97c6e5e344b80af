#pragma once

#include <string>

namespace cnfconv::platform {

// Whether the folder at `path` (empty for the current folder) belongs to
// someone other than the user running the program: its owner is neither
// the user nor the owner the user's new files get (the Administrators
// group, for an administrator whose rights are raised).  A folder whose
// file system keeps no owners (FAT) belongs to no one else.
//
// In such a folder no symbolic link, junction or other reparse point among
// the names the programs use is followed: a name is opened as itself
// (FILE_FLAG_OPEN_REPARSE_POINT), and one that turns out to be a link is
// refused with access denied.
bool owned_by_another(const std::string& path);

}  // namespace cnfconv::platform
