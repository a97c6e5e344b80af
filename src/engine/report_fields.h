#pragma once

// The fields of cnfcheck's JSON lines (json_output.cpp), and of the
// account of a conversion that cnfcheck and cnfupgrade both write
// (changes_output.cpp), in the order they are written.  The man pages'
// lists of fields are made from these tables.

#include <array>

#include "output/json_fields.h"

namespace cnfconv::check {

// One range of the account: the fields every kind has, then those of its
// kind alone ("change" tells the kind).
inline constexpr std::array kChangeFields = {
    JsonField{"change", "string",
              R"(The kind: `"carried"`, `"dropped"`, `"set"`, `"table"` or `"version"`.)"},
    JsonField{"text", "string", "The line the text output prints for it, without its lead."},
    JsonField{"old_first", "number or null",
              "The first offset of its range in the old record; null for what the conversion "
              "sets and for a table from `BRAXEL.XLT`."},
    JsonField{"old_last", "number or null", "The last offset of that range; null as above."},
    JsonField{"new_first", "number or null",
              "The first offset of its range in the new record; null for what is dropped."},
    JsonField{"new_last", "number or null", "The last offset of that range; null as above."},
    JsonField{"length", "number", "The bytes of the range."},
    JsonField{.name = "not_zero",
              .type = "number",
              .meaning = "Dropped only: how many of its bytes are not zero.",
              .only_for = "dropped"},
    JsonField{.name = "value",
              .type = "string",
              .meaning =
                  R"(Set only: `"zero"`, `"spaces"` or `"identity"` (the output translate table).)",
              .only_for = "set"},
    JsonField{.name = "old_bytes",
              .type = "number or null",
              .meaning =
                  "Set only, to spaces: how many of its offsets the old record has; null for the "
                  "other values.",
              .only_for = "set"},
    JsonField{.name = "old_differ",
              .type = "number or null",
              .meaning =
                  "Set only, to spaces: how many of the old record's bytes there are not a space; "
                  "null for the other values.",
              .only_for = "set"},
    JsonField{.name = "source",
              .type = "string",
              .meaning = R"(Table only: `"BRAXEL.XLT"` or `"old_record"` (carried over).)",
              .only_for = "table"},
    JsonField{.name = "entries",
              .type = "number or null",
              .meaning =
                  "Table only, from `BRAXEL.XLT`: the entries taken (256); null when carried over.",
              .only_for = "table"},
    JsonField{.name = "not_identity",
              .type = "number or null",
              .meaning = "Table only, from `BRAXEL.XLT`: how many entries differ from the "
                         "identity; null when carried over.",
              .only_for = "table"},
    JsonField{.name = "old_text",
              .type = "string",
              .meaning = "Version only: the text of the old record, each byte as its screen glyph.",
              .only_for = "version"},
    JsonField{.name = "new_text",
              .type = "string",
              .meaning = "Version only: the text of the new record, likewise.",
              .only_for = "version"},
    JsonField{.name = "old_length",
              .type = "number",
              .meaning = "Version only: the old record's length byte, as stored.",
              .only_for = "version"},
    JsonField{.name = "new_length",
              .type = "number",
              .meaning = "Version only: the new record's length byte.",
              .only_for = "version"},
    JsonField{.name = "cut",
              .type = "boolean",
              .meaning =
                  "Version only: true where the old length byte said more than 4, and the new one "
                  "is 4.",
              .only_for = "version"},
    JsonField{.name = "behind",
              .type = "number",
              .meaning =
                  "Version only: how many of the old record's 4 character bytes stand behind its "
                  "text, which are not carried over.",
              .only_for = "version"},
    JsonField{.name = "behind_not_zero",
              .type = "number",
              .meaning = "Version only: how many of those are not zero.",
              .only_for = "version"},
};

// The fields of each of the three files, first in each of their objects.
inline constexpr std::array kNameFields = {
    JsonField{"kind", "string",
              R"(`"file"`, `"missing"`, `"folder"`, `"fifo"`, `"device"`, `"socket"` or )"
              R"(`"unreachable"`.)"},
    JsonField{"link", "string or null", "The target of a symbolic link, as written."},
    JsonField{"size", "number or null", "Of a file, in bytes."},
};

inline constexpr std::array kCnfFields = {
    kNameFields[0],
    kNameFields[1],
    kNameFields[2],
    JsonField{"open_code", "number",
              "The failure code that the open of `cnfconv` gives, 0 when it opens."},
    JsonField{"release", "string or null",
              R"(`"2.0-2.3"`, `"3.0-3.1"`, `"3.1a"` for a record that needs no conversion, or )"
              "null."},
    JsonField{
        .name = "whole_record",
        .type = "object",
        .meaning =
            R"(For each key of the menu (`"1"`, `"2"`), true or false: whether that key reads )"
            "a whole record.",
        .by_key = true},
    JsonField{.name = "version",
              .type = "object",
              .meaning =
                  R"(For each key of the menu (`"1"`, `"2"`), the version text that key carries )"
                  "over, each byte as its screen glyph, or null.",
              .by_key = true},
};

inline constexpr std::array kInvalidFields = {
    JsonField{"line", "number", "Its line, from 1."},
    JsonField{"column", "number", "Its column, in bytes from 1."},
    JsonField{"token", "string", "Its first 32 characters."},
};

inline constexpr std::array kMarkFields = {
    JsonField{"line", "number", "Its line, from 1."},
    JsonField{"column", "number", "Its column, in bytes from 1."},
    JsonField{"bytes_behind", "number", "The bytes behind it, which are ignored."},
};

inline constexpr std::array kXltFields = {
    kNameFields[0],
    kNameFields[1],
    kNameFields[2],
    JsonField{"open_code", "number",
              "The failure code that the open of `cnfconv` gives, 0 when it opens."},
    JsonField{"read", "boolean", "Whether the table was read."},
    JsonField{"entries", "number or null", "The entries taken from the text, 0 to 256."},
    JsonField{"first_line", "number or null", "The line of the first of them."},
    JsonField{"last_line", "number or null", "The line of the last of them."},
    JsonField{"invalid", "object or null", "The entry that is not a number:", kInvalidFields},
    JsonField{"read_error", "number or null", "The failure code of a read error."},
    JsonField{"mark", "object or null",
              "The end-of-file mark (Ctrl+Z) that ended the text:", kMarkFields},
    JsonField{"unread_from_line", "number or null",
              "The first line holding text behind the line of the 256th entry, which is never "
              "read."},
};

inline constexpr std::array kNewCnfFields = {
    kNameFields[0],
    kNameFields[1],
    kNameFields[2],
    JsonField{"create", "string",
              R"(`"creates"`, `"creates_through_link"`, `"replaces"`, `"refused"` or )"
              R"(`"unknown"`.)"},
    JsonField{"code", "number", "The failure code of a refused create, else 0."},
    JsonField{"reason", "string or null", "Why it is refused, in a few words."},
    JsonField{"target", "string or null", "The file a link to a missing file would make."},
};

inline constexpr std::array kKeyFields = {
    JsonField{"end", "string",
              R"(`"completed"`, `"aborted"`, `"report"`, `"depends"`, or `"break"` for a run )"
              "that would end with status 255 and no report."},
    JsonField{"status", "number or null", "The exit status; null when it depends."},
    JsonField{"report", "string or null", "The report line without its CR LF."},
    JsonField{"last_line", "string", "The last line on the screen before the report or the end."},
    JsonField{"new_cnf", "string or null",
              R"(How the run leaves `NEW.CNF`: `"untouched"`, `"empty"`, `"partial"` or )"
              R"(`"complete"`; null when it depends.)"},
    JsonField{"depends_on", "string or null",
              "The file whose FIFO or device the run would wait for."},
};

// One folder's object.
inline constexpr std::array kCheckFields = {
    JsonField{"folder", "string",
              "The folder as named, as UTF-8; a byte that is not UTF-8 becomes U+FFFD."},
    JsonField{"folder_base64", "string",
              "The bytes of the folder's name in base64 (RFC 4648), whatever they are: the name "
              "exactly, also when it is no UTF-8 (`jq -r .folder_base64 | base64 -d`)."},
    JsonField{"converts", "boolean",
              "True when the folder converts with the key its `BRAXEL.CNF` calls for."},
    JsonField{"reason", "string",
              R"(What the folder comes to, in the words of the text's last line: `"converts )"
              R"(with key 1"`, `"already release 3.1a: nothing to convert"`, `"does not )"
              R"(convert: ..."`.)"},
    JsonField{"key", "string or null",
              R"(`"1"` or `"2"` for a record of 1368 or 2048 bytes, else null.)"},
    JsonField{"problem", "string or null",
              R"(Why the folder cannot be looked at, as the system words it (`"No such file )"
              R"(or directory"`); the fields below are then null.)"},
    JsonField{"braxel_cnf", "object or null", "`BRAXEL.CNF`:", kCnfFields},
    JsonField{"braxel_xlt", "object or null", "`BRAXEL.XLT`:", kXltFields},
    JsonField{"new_cnf", "object or null", "`NEW.CNF`:", kNewCnfFields},
    JsonField{.name = "keys",
              .type = "object or null",
              .meaning = R"(For each key of the menu (`"1"`, `"2"`), how its run would end:)",
              .fields = kKeyFields,
              .by_key = true},
    JsonField{.name = "changes",
              .type = "array or null",
              .meaning =
                  "Only with `--diff`: the account of the conversion with the key the folder "
                  "converts with, an object for each of its lines in the text, in the same order; "
                  "null for a folder that does not convert. Each object has these fields:",
              .fields = kChangeFields,
              .presence = Presence::kWithDiff},
};

}  // namespace cnfconv::check
