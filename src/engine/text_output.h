#pragma once

#include <string>
#include <string_view>

#include "engine/folder_check.h"
#include "output/quote.h"

namespace cnfconv::check {

// The report of one folder as lines to read at a glance and to pick with
// grep: each line begins with the path of the file it is about, or with the
// folder (nothing for the current folder when none was named).  A table's
// invalid entry is told as compilers tell an error, so that editors jump to
// it: "BRAXEL.XLT:LINE:COLUMN: 'TOKEN' is not a number".  Names from the
// folder (and the folder's own) are shown in `names`: quoted where the
// shell would not read them as they are, a file joined to its folder by
// the platform's separator (quote.h).
// `with_changes` adds, before the last line, the account of the new record
// of the key it converts with, a line a range behind the key:
// "key 1: dropped: old bytes 1060-1362 (303 bytes, 302 not zero)".
std::string text_report(const FolderReport& report, bool folder_named, const NameStyle& names,
                        bool with_changes = false);

// The table's invalid entry as that line tells it, behind the table's
// path, without the line end; the table has one.
std::string invalid_entry_text(std::string_view path, const TableFacts& table);

// What the report comes to, in a few words: "converts with key 1", "already
// release 3.1a: nothing to convert", "does not convert: ...", "may not
// convert: ...".  The last line of the text report, and its JSON "reason".
std::string verdict(const FolderReport& report);

}  // namespace cnfconv::check
