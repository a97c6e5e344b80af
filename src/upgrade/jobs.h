#pragma once

#include <functional>
#include <string>

#include "upgrade/folder_upgrade.h"
#include "upgrade/folder_walk.h"

namespace cnfconv::upgrade {

// What is told of a folder, worded on the thread that worked on it, so that
// the words of many folders are found side by side.
using Describe = std::function<std::string(const std::string& name, const FolderOutcome& outcome)>;
using Emit = std::function<void(const std::string& name, const FolderOutcome& outcome,
                                const std::string& told)>;

// Works on the walk's folders on `jobs` threads side by side and hands
// each outcome, with what `describe` made of it there, to `emit`, on this
// thread, in the walk's order, whatever the order the jobs end in.  Every
// thread keeps what belongs to a folder to itself (the rights of its owner
// are taken per thread); at most a few folders per thread are under way
// or waiting to be emitted at once.
void run_jobs(FolderWalk& walk, const Task& task, unsigned jobs, const Describe& describe,
              const Emit& emit);

}  // namespace cnfconv::upgrade
