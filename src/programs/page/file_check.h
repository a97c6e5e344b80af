#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/folder_check.h"
#include "platform/memory/memory_folder.h"

namespace cnfconv::platform {

// What cnfcheck finds of a folder that holds these files, found as
// cnfcheck finds it: by running the conversion with each key on the files,
// with nothing made in the folder.
check::FolderReport check_files(MemoryFolder& folder);

// What cnfcheck tells of it, in its own words (engine/text_output.h): one
// line each, each with its line end.
std::string check_text(const check::FolderReport& report);
std::string check_text(MemoryFolder& folder);

// The same in one line for someone who has never seen cnfcheck: what the
// file is and the key to press, or what keeps it from converting and what
// to do: "A release 2.3 record with its table: press 1".
std::string summary(const check::FolderReport& report);

// What the new record of the key the files call for keeps of the old one
// and what it drops, in one line of plain words to read before the key is
// pressed: "The new record keeps 1060 bytes of the old one and its version
// "2.3", takes its input table from BRAXEL.XLT, and drops 303 bytes of the
// old one (302 of them not zero)."  Empty where the files do not convert
// (and for a record of the new release, which has nothing to convert).
std::string changes_summary(const check::FolderReport& report);

// The same account range by range, in the lines of cnfcheck --diff
// (engine/changes_output.h), each with its line end; empty likewise.
std::string changes_text(const check::FolderReport& report);

// The chosen files the run does not use, one line each with why:
// "notes.txt: not used: ...".  `replaced`: the names of files that a later
// one of the same name (to MS-DOS) took the place of, in the order chosen.
std::string unused_files(const MemoryFolder& folder, const check::FolderReport& report,
                         const std::vector<std::string>& replaced);

// What to do after a run of these files that ended with `status` and the
// report line `report_line` (without its line end; empty for none), in a
// sentence or two; empty for a completed run.
std::string after_run(const check::FolderReport& report, int status, std::string_view report_line);

}  // namespace cnfconv::platform
