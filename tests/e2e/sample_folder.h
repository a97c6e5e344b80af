#pragma once

// The bundled samples, laid out in scratch folders for end-to-end runs.

#include <functional>
#include <string>

#include "e2e/pty_session.h"
// The model's texts are inline variables: included here, they are made
// before any constant of a file that includes this header.
#include "support/expected_run.h"

namespace cnfconv::e2e {

// Copies the BRAXEL.* files of samples/<sample> into the folder.
void copy_sample(const ScratchFolder& folder, const std::string& sample);

// The NEW.CNF that converting samples/<sample> must give.
std::string expected_new(const std::string& sample);

// The screens of the tests' model of a run, as plain_lines() gives a real
// screen: the menu up to the prompt, and a whole completed conversion.
std::string menu_lines();
std::string converted_lines(char key, const std::string& version);

// The options of a run in the folder, changed by `change`.
SpawnOptions in_folder(const ScratchFolder& folder,
                       const std::function<void(SpawnOptions&)>& change = {});

}  // namespace cnfconv::e2e
