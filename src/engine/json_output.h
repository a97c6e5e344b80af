#pragma once

#include <string>
#include <string_view>

#include "engine/folder_check.h"
#include "output/json_text.h"

namespace cnfconv::check {

// The report of one folder as one JSON object on one line, without the
// line end.  Its fields are described in cnfcheck(1) and stay as they are.
// `with_changes` adds the field "changes": the account of the new record of
// the key it converts with, or null when it does not convert.
std::string json_report(const FolderReport& report, bool with_changes = false);

}  // namespace cnfconv::check
