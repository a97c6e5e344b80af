#pragma once

#include <functional>
#include <string>

#include "upgrade/folder_upgrade.h"
#include "upgrade/folder_walk.h"

namespace cnfconv::upgrade {

using Emit = std::function<void(const std::string& name, const FolderOutcome& outcome)>;

// Works on the walk's folders on `jobs` threads side by side and hands
// each outcome to `emit`, on this thread, in the walk's order, whatever
// the order the jobs end in.  Every thread keeps what belongs to a folder
// to itself (the rights of its owner are taken per thread); at most a few
// folders per thread are under way or waiting to be emitted at once.
void run_jobs(FolderWalk& walk, const Task& task, unsigned jobs, const Emit& emit);

}  // namespace cnfconv::upgrade
