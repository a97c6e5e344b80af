#pragma once

#include <string_view>

namespace cnfconv::check {

// Writes UTF-8 text to standard output, or to standard error; a Windows
// console gets it as the characters it stands for.
void write_out(std::string_view text);
void write_error(std::string_view text);

}  // namespace cnfconv::check
