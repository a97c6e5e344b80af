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

// The releases the menu offers, one row each, in the menu's order: a
// further release is one more row.  The tests written in Python read the
// rows from this file too (expected_run.py), so each field stays a literal.
struct Release {
  char key;                 // the menu answer
  std::string menu_line;    // its line of the menu
  std::size_t record_size;  // the old record, read from the first byte of BRAXEL.CNF
  std::size_t carried;      // how many of its first bytes reach the same offsets
  bool reads_table;         // BRAXEL.XLT gives the input table, and ten bytes become spaces
  std::string sample;       // samples/<sample>, whose version text it is
};
inline const std::vector<Release> kReleases = {
    {.key = '1',
     .menu_line = "  Conversions avaliable :   [1]   Version 2.0 - 2.3  to  3.1a",
     .record_size = 1368,
     .carried = 1060,
     .reads_table = true,
     .sample = "2.3"},
    {.key = '2',
     .menu_line = "                            [2]   Version 3.0 - 3.1  to  3.1a",
     .record_size = 2048,
     .carried = 1729,
     .reads_table = false,
     .sample = "3.1"},
};

// The row of a menu answer; throws for a key that is none.
const Release& release(char key);
// Whether the menu takes the key (upper-cased) as a release's.
bool is_release_key(char key);

// A digit the menu ignores: the one behind the last release's key, so that
// a test of rejected keys does not take a further release for one.
inline const char kNotAMenuKey = static_cast<char>(kReleases.back().key + 1);

// The screen from the banner to the prompt, cursor behind it.
inline const std::string kMenu = [] {
  std::string menu = kBanner + kCrLf + kCrLf;
  for (const Release& r : kReleases) {
    menu += r.menu_line + kCrLf;
  }
  return menu + kMenuQuit + kCrLf + kCrLf + kPrompt;
}();

// The lines of a run behind the menu, in order, for a release's key: the
// echoed key first, the reminder last.
std::vector<std::string> lines_of(char key, const std::string& version);

// The screen of a run of `key` up to and including the line `last`.
std::string screen_through(char key, const std::string& last, const std::string& version = "");

// The console writes of a whole run, one string a write, for the menu
// answer of a release or 'Q' (which ends at the prompt), and the
// characters of the version text the new record takes.
std::vector<std::string> run_writes(char key, std::string_view version);
// The writes of a run of a key that reads the table, when the table does
// not open: the run's own up to "Opening BRAXEL.XLT", then the abort.
std::vector<std::string> aborted_writes(char key, std::string_view version);

// "Runtime error NNN at XXXX:XXXX." with its CR LF.
std::string report_line(int code, std::string_view location);

// The old record a key reads: its release's record size.
std::size_t old_record_size(char key);
// Where a key takes the version text: the last 5 bytes of its record.
std::size_t version_offset(char key);
// The version text's characters a new record takes from the old bytes
// (empty when the old bytes are too short to hold a record).
std::string version_of(char key, std::span<const std::uint8_t> old);

// The 3072 bytes of the new record that a completed run of `key` writes,
// from the old record's bytes and, for a key that reads the table, its 256
// entries.
std::vector<std::uint8_t> expected_new_record(char key, std::span<const std::uint8_t> old,
                                              std::span<const std::uint8_t, 256> entries);

// An old record of `size` bytes whose every byte differs from its
// neighbours, with the version text as its last five bytes.
std::vector<std::uint8_t> old_record(std::size_t size, std::string_view version);

std::vector<std::uint8_t> text_bytes(std::string_view s);

// A table of 256 lines, CR LF each: 255 down to 0.
std::string table_text();

}  // namespace cnfconv::testing
