#pragma once

#include <string>
#include <string_view>

#include "check/folder_check.h"
#include "output/json_text.h"

namespace cnfconv::check {

// The report of one folder as one JSON object on one line, without the
// line end.  Its fields are described in cnfcheck(1) and stay as they are.
std::string json_report(const FolderReport& report);

}  // namespace cnfconv::check
