#pragma once

// The bundled samples, laid out in scratch folders for end-to-end runs.

#include <functional>
#include <string>

#include "e2e/pty_session.h"

namespace cnfconv::e2e {

// Copies the BRAXEL.* files of samples/<sample> into the folder.
void copy_sample(const ScratchFolder& folder, const std::string& sample);

// The NEW.CNF that converting samples/<sample> must give.
std::string expected_new(const std::string& sample);

// The options of a run in the folder, changed by `change`.
SpawnOptions in_folder(const ScratchFolder& folder,
                       const std::function<void(SpawnOptions&)>& change = {});

}  // namespace cnfconv::e2e
