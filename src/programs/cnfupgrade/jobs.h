#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/folder_upgrade.h"
#include "programs/shared/folder_walk.h"

namespace cnfconv::upgrade {

// What is told of a folder, worded on the thread that worked on it, so that
// the words of many folders are found side by side.
using Describe = std::function<std::string(const std::string& name, const FolderOutcome& outcome)>;
using Emit = std::function<void(const std::string& name, const FolderOutcome& outcome,
                                const std::string& told)>;

// Works on the walk's folders on `jobs` threads side by side, a batch at a
// time whose folders share their waits for the medium, and hands each
// outcome, with what `describe` made of it on those threads, to `emit`, on
// this thread, in the walk's order, whatever the order the jobs end in.
// Every thread keeps what belongs to a folder to itself while it works on
// it (the rights of its owner are taken per thread).  `batch`: the most
// folders a batch takes (batch_size()).
void run_jobs(FolderWalk& walk, const Task& task, unsigned jobs, std::size_t batch,
              const Describe& describe, const Emit& emit);

// How many folders a batch may take where the process may hold
// `open_files` descriptors at once.
std::size_t batch_size(std::size_t open_files);

}  // namespace cnfconv::upgrade
