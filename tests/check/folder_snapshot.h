#pragma once

// What a folder holds, down to the times: taken before and after cnfcheck
// looks at it, the two must be equal.

#include <filesystem>
#include <string>

namespace cnfconv::check::testing {

// One line per entry of the folder, the folder itself first and the
// entries of folders in it too: kind, mode, owner, size, links, the
// modification, change and access times in nanoseconds, a link's target
// and a file's bytes.  A symbolic link's own access time is left out: the
// system sets it whenever the link is followed.  File bytes are read with
// O_NOATIME, so taking the snapshot changes no access time either.
std::string snapshot(const std::filesystem::path& folder);

}  // namespace cnfconv::check::testing
