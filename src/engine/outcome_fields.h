#pragma once

// The fields of cnfupgrade's JSON lines (outcome_output.cpp), in the order
// they are written.  The man page's list of fields is made from this table.

#include <array>

#include "engine/report_fields.h"
#include "output/json_fields.h"

namespace cnfconv::upgrade {

inline constexpr std::array kUpgradeFields = {
    JsonField{"folder", "string",
              "The folder's name, as UTF-8; a byte that is not UTF-8 becomes U+FFFD."},
    JsonField{"folder_base64", "string",
              "The folder's name, byte for byte, in base64 (RFC 4648), whatever it holds: the "
              "way to reach a folder whose name is not UTF-8."},
    JsonField{"action", "string",
              R"(`"upgraded"`, `"already"`, `"skipped"`, `"failed"`, `"undone"` or )"
              R"(`"unreachable"` (the folder cannot be looked at); with `--undo`, `"already"` )"
              R"(is a folder with nothing to undo; with `--dry-run`, the action a run would )"
              "take."},
    JsonField{"dry_run", "boolean", "True with `--dry-run`."},
    JsonField{"key", "string or null",
              R"(The key the conversion took, `"1"` or `"2"`, or null when none ran.)"},
    JsonField{"release", "string or null",
              R"(The release the old record came from (`"2.0-2.3"`, `"3.0-3.1"`), `"3.1a"` for )"
              "a folder that is already release 3.1a (without `--undo`), or null."},
    JsonField{"status", "number or null",
              "The exit status `cnfconv` would have ended the conversion with, or null when none "
              "ran."},
    JsonField{"report", "string or null", "Its run-time error report, without the CR LF."},
    JsonField{"reason", "string or null",
              "Why the folder was skipped or failed, or why there is nothing to undo."},
    JsonField{"backup", "string or null",
              R"(`"BRAXEL.OLD"` when that file holds the old record, else null.)"},
    JsonField{"warning", "string or null",
              "The folder is done, but what changed may not be on the medium yet, and why (exit "
              "status 3)."},
    JsonField{"removed", "array of strings",
              R"(What an earlier run left that this one removed as its own (`"BRAXEL.$$$"`, )"
              R"(`"BRAXEL.$$O"`; with `--dry-run`, would remove), in that order; empty when )"
              "none."},
    JsonField{.name = "changes",
              .type = "array or null",
              .meaning = "Only with `--diff`: for a folder upgraded (with `--dry-run`: that would "
                         "be), the account of its new record, an object for each line under "
                         "CHANGES, in their order; null for every other folder. Each object has "
                         "these fields:",
              .fields = check::kChangeFields,
              .presence = Presence::kWithDiff},
};

}  // namespace cnfconv::upgrade
