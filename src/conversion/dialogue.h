/*
 * Holds the fixed wording of the console dialogue and the names of the three files involved, as
 * compile-time views of string literals. The message texts carry no line end themselves, so
 * whoever prints one must add it.
 */
#pragma once

#include <string_view>

// The texts of the dialogue, as the screen shows them.
namespace cnfconv::text {

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kBanner = "BRAXEL CNF Conversion Program";
// The menu's lines of the conversion choices are theirs (conversion_choice.h).
inline constexpr std::string_view kMenuQuit =
    "                            [Q]   Quit conversion program.";
// Must be upper case, because run_menu raises letters before comparing. It is tested before the
// choices, so no row may use the same key.
inline constexpr char kQuitKey = 'Q';
// Written without a line end, so the echoed key lands right behind it.
inline constexpr std::string_view kPrompt = "          Please choose :    ";
inline constexpr std::string_view kOpeningCnf = "Opening BRAXEL.CNF";
inline constexpr std::string_view kCreatingNew = "Creating NEW.CNF";
inline constexpr std::string_view kOpeningXlt = "Opening BRAXEL.XLT";
inline constexpr std::string_view kMovingOldData = "Moving old data to NEW.CNF";
inline constexpr std::string_view kMovingVersion = "Moving Version to NEW.CNF : ";
inline constexpr std::string_view kMovingTable = "Moving Translate Table to NEW.CNF";
inline constexpr std::string_view kCreatingOutputTable = "Creating new Ouput Translate Table";
inline constexpr std::string_view kDone = "Done.";
inline constexpr std::string_view kReminder = "Don't forget to rename NEW.CNF to BRAXEL.CNF!";
inline constexpr std::string_view kXltMissing = "File BRAXEL.XLT was not found.  Aborted.";
inline constexpr std::string_view kBreak = "^C";

inline constexpr std::string_view kOldFileName = "BRAXEL.CNF";
inline constexpr std::string_view kNewFileName = "NEW.CNF";
inline constexpr std::string_view kTableFileName = "BRAXEL.XLT";

// 28 spaces, "[Q]", 3 spaces and 24 characters of text; the build stops if an edit shifts the
// column.
static_assert(kMenuQuit.size() == 58);
static_assert(kPrompt.size() == 29 && kMovingVersion.size() == 28);

}  // namespace cnfconv::text
