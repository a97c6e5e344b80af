#pragma once

#include <string>
#include <string_view>

#include "check/folder_check.h"

namespace cnfconv::check {

// A JSON string of the UTF-8 text; a byte that is not part of valid UTF-8
// becomes U+FFFD.
std::string json_string(std::string_view text);

// The report of one folder as one JSON object on one line, without the
// line end.  Its fields are described in cnfcheck(1) and stay as they are.
std::string json_report(const FolderReport& report);

}  // namespace cnfconv::check
