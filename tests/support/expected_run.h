#pragma once

// What a run must show and leave, written from the program's documented
// texts, layouts, codes and locations alone: no header of the program's own
// is included here, so a wrong text, range or code in the program cannot be
// restated by a test that uses this model.  The in-process tests, the
// end-to-end tests, the fuzz checks and the sample generator all judge by it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cnfconv::testing {

inline const std::string kCrLf = "\r\n";

// The files of a run.
inline const std::string kOldName = "BRAXEL.CNF";
inline const std::string kNewName = "NEW.CNF";
inline const std::string kTableName = "BRAXEL.XLT";

// The lines of the screen, by name, without their line ends.  Every test
// that looks for a line on the screen names it here; the tests written in
// Python read them from this file (expected_run.py), so each stays an
// inline const std::string of string literals.
inline const std::string kBanner = "BRAXEL CNF Conversion Program";
inline const std::string kMenuLine1 =
    "  Conversions avaliable :   [1]   Version 2.0 - 2.3  to  3.1a";
inline const std::string kMenuLine2 =
    "                            [2]   Version 3.0 - 3.1  to  3.1a";
inline const std::string kMenuQuit = "                            [Q]   Quit conversion program.";
inline const std::string kPrompt = "          Please choose :    ";  // no line end behind it
inline const std::string kOpeningCnf = "Opening BRAXEL.CNF";
inline const std::string kCreatingNew = "Creating NEW.CNF";
inline const std::string kOpeningXlt = "Opening BRAXEL.XLT";
inline const std::string kMovingOldData = "Moving old data to NEW.CNF";
inline const std::string kMovingVersion = "Moving Version to NEW.CNF : ";  // the version behind it
inline const std::string kMovingTable = "Moving Translate Table to NEW.CNF";
inline const std::string kCreatingOutputTable = "Creating new Ouput Translate Table";
inline const std::string kDone = "Done.";
inline const std::string kReminder = "Don't forget to rename NEW.CNF to BRAXEL.CNF!";
inline const std::string kAbortLine = "File BRAXEL.XLT was not found.  Aborted.";
inline const std::string kBreakLine = "^C\r\n";

// The screen from the banner to the prompt, cursor behind it.
inline const std::string kMenu = kBanner + kCrLf + kCrLf + kMenuLine1 + kCrLf + kMenuLine2 + kCrLf +
                                 kMenuQuit + kCrLf + kCrLf + kPrompt;

// The lines of a run behind the menu, in order, for a key ('1' or '2'):
// the echoed key first, the reminder last.
std::vector<std::string> lines_of(char key, const std::string& version);

// The screen of a run of `key` up to and including the line `last`.
std::string screen_through(char key, const std::string& last, const std::string& version = "");

// The console writes of a whole run, one string a write, for the menu
// answer '1', '2' or 'Q' (which ends at the prompt), and the characters
// of the version text the new record takes.
std::vector<std::string> run_writes(char key, std::string_view version);
// The writes of a key 1 run whose table does not open: the run's own up
// to "Opening BRAXEL.XLT", then the abort.
std::vector<std::string> aborted_writes(std::string_view version);

// "Runtime error NNN at XXXX:XXXX." with its CR LF.
std::string report_line(int code, std::string_view location);

// The old record a key reads: 1368 bytes for '1', 2048 for '2'.
std::size_t old_record_size(char key);
// Where a key takes the version text: the last 5 bytes of its record.
std::size_t version_offset(char key);
// The version text's characters a new record takes from the old bytes
// (empty when the old bytes are too short to hold a record).
std::string version_of(char key, std::span<const std::uint8_t> old);

// The 3072 bytes of the new record that a completed run of `key` writes,
// from the old record's bytes and, for key '1', the table's 256 entries.
std::vector<std::uint8_t> expected_new_record(char key, std::span<const std::uint8_t> old,
                                              std::span<const std::uint8_t, 256> entries);

// An old record of `size` bytes whose every byte differs from its
// neighbours, with the version text as its last five bytes.
std::vector<std::uint8_t> old_record(std::size_t size, std::string_view version);

std::vector<std::uint8_t> text_bytes(std::string_view s);

// A table of 256 lines, CR LF each: 255 down to 0.
std::string table_text();

}  // namespace cnfconv::testing
