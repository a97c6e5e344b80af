#pragma once

// What a run must show and leave, written from the program's documented
// texts and layouts alone: no header of the program's own is included
// here, so a wrong text or range in the program cannot be restated.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cnfconv::testing {

inline const std::string kCrLf = "\r\n";

// The screen from the banner to the prompt, cursor behind it.
inline const std::string kMenu =
    "BRAXEL CNF Conversion Program\r\n"
    "\r\n"
    "  Conversions avaliable :   [1]   Version 2.0 - 2.3  to  3.1a\r\n"
    "                            [2]   Version 3.0 - 3.1  to  3.1a\r\n"
    "                            [Q]   Quit conversion program.\r\n"
    "\r\n"
    "          Please choose :    ";

// The lines of a run behind the menu, in order, for a choice ('1' or '2'):
// the echoed key first, the reminder last.
std::vector<std::string> lines_of(char choice, const std::string& version);

// The screen of a run of `choice` up to and including the line `last`.
std::string screen_through(char choice, const std::string& last, const std::string& version = "");

// An old record of `size` bytes whose every byte differs from its
// neighbours, with the version text as its last five bytes.
std::vector<std::uint8_t> old_record(std::size_t size, std::string_view version);

std::vector<std::uint8_t> text_bytes(std::string_view s);

// A table of 256 lines, CR LF each: 255 down to 0.
std::string table_text();

}  // namespace cnfconv::testing
