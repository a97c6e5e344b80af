#pragma once

#include <string_view>

// The texts of the dialogue, as the screen shows them.
namespace cnfconv::text {

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kBanner = "BRAXEL CNF Conversion Program";
inline constexpr std::string_view kMenuLine1 =
    "  Conversions avaliable :   [1]   Version 2.0 - 2.3  to  3.1a";
inline constexpr std::string_view kMenuLine2 =
    "                            [2]   Version 3.0 - 3.1  to  3.1a";
inline constexpr std::string_view kMenuLine3 =
    "                            [Q]   Quit conversion program.";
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

static_assert(kMenuLine1.size() == 61 && kMenuLine2.size() == 61 && kMenuLine3.size() == 58);
static_assert(kPrompt.size() == 29 && kMovingVersion.size() == 28);

}  // namespace cnfconv::text
