#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "upgrade/folder_upgrade.h"
#include "upgrade/folder_walk.h"

namespace cnfconv::upgrade {

using Emit = std::function<void(const std::string& name, const FolderOutcome& outcome)>;

// Works on the walk's folders on `jobs` threads side by side, a batch at a
// time whose folders share their waits for the medium, and hands each
// outcome to `emit`, on this thread, in the walk's order, whatever the
// order the jobs end in.  Every thread keeps what belongs to a folder to
// itself while it works on it (the rights of its owner are taken per
// thread); a batch holds a few folders per thread.
// `batch`: the most folders a batch takes (batch_size()).
void run_jobs(FolderWalk& walk, const Task& task, unsigned jobs, std::size_t batch,
              const Emit& emit);

// How many folders a batch may take where the process may hold
// `open_files` descriptors at once.
std::size_t batch_size(std::size_t open_files);

}  // namespace cnfconv::upgrade
