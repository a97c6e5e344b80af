#pragma once

#include <string>

#include "engine/table_facts.h"

namespace cnfconv::check {

// What cnfcheck can tell, in one phrase, of why the run with `key` does
// not complete in a folder whose BRAXEL.XLT is `xlt` and reads as `table`:
// the table's wrong entry as compilers tell an error ("BRAXEL.XLT:133:1:
// '13O' is not a number"), a table that is missing or cannot be read.
// Empty when it can tell nothing more than the run's own ending.
std::string failure_reason(const NameFacts& xlt, const TableFacts& table, char key);

// The same, looked at in the folder, with a hint where the table is there
// under a lower-case name ("BRAXEL.XLT is missing (there is a braxel.xlt:
// rename it to upper case)").
std::string failure_reason(Folder& folder, char key);

// "there is a braxel.cnf: rename it to upper case", where the folder holds
// the lower-case name of `name` as a file of its own; else empty.
std::string lower_case_hint(Folder& folder, std::string_view name, const NameFacts& facts);

}  // namespace cnfconv::check
