#pragma once

#include <span>
#include <string>

#include "conversion/record_changes.h"

namespace cnfconv::check {

// One range of the account as a line, without a line end, as cnfcheck,
// cnfupgrade and the web page print it, offsets in decimal:
//   carried over: old bytes 0-1059 to new bytes 0-1059 (1060 bytes)
//   dropped: old bytes 1060-1362 (303 bytes, 302 not zero)
// A version text is shown as the screen shows it (screen.h).
std::string change_line(const RecordChange& change);

// The same as one JSON object: "change" ("carried", "dropped", "set",
// "table" or "version"), "text" (the line), and the facts of the line as
// fields of their own, as cnfupgrade(1) describes them.
std::string change_object(const RecordChange& change);

// The account as a JSON array of those objects.
std::string changes_array(std::span<const RecordChange> changes);

}  // namespace cnfconv::check
