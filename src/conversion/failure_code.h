#pragma once

#include <cstdint>

namespace cnfconv {

// A failure code names one failed file operation; 0 means none.  It becomes
// the exit status and the number in the run-time error report.
using FailureCode = std::uint16_t;

namespace code {
inline constexpr FailureCode kNone = 0;
inline constexpr FailureCode kFileNotFound = 2;
inline constexpr FailureCode kPathNotFound = 3;
inline constexpr FailureCode kTooManyOpenFiles = 4;
inline constexpr FailureCode kAccessDenied = 5;
inline constexpr FailureCode kShortRead = 100;
inline constexpr FailureCode kShortWrite = 101;
inline constexpr FailureCode kInvalidNumber = 106;
// Device failures are 150 + the device error number (0 to 31).
inline constexpr FailureCode kDeviceBase = 150;
inline constexpr FailureCode kWriteProtected = 150;  // device error 0
inline constexpr FailureCode kNotReady = 152;        // device error 2
inline constexpr FailureCode kWriteFault = 160;      // device error 10
inline constexpr FailureCode kReadFault = 161;       // device error 11
inline constexpr FailureCode kGeneralFailure = 162;  // device error 12
}  // namespace code

// Exit statuses that are not failure codes.
namespace status {
inline constexpr int kDone = 0;
inline constexpr int kTableNotOpened = 1;
inline constexpr int kBreak = 255;
}  // namespace status

// Where a failure check stands.  The report prints the value as two groups
// of four hexadecimal digits: the module, then the check's number in it.
// The values are fixed, so a report means the same in every build.
enum class CheckSite : std::uint32_t {
  // The run.  A check behind a line of the dialogue finds what the last
  // file operation before it left pending, if anything; it is named after
  // that operation where there is one, else after the line.
  kBanner = 0x0001'0001,
  kMenuSpacerAbove = 0x0001'0002,
  kMenuQuit = 0x0001'0005,
  kMenuSpacerBelow = 0x0001'0006,
  kPrompt = 0x0001'0007,
  kEcho = 0x0001'0008,
  kSpacer1 = 0x0001'0009,
  kSpacer2 = 0x0001'000A,
  kOpeningCnf = 0x0001'000B,
  kOldFileOpen = 0x0001'000C,    // behind "Creating NEW.CNF": the open of BRAXEL.CNF
  kNewFileCreate = 0x0001'000D,  // behind "Opening BRAXEL.XLT": the create of NEW.CNF
  // The read of the old record; for a choice without the table also the
  // create of NEW.CNF, whose failure the read's own replaces.
  kOldRecordRead = 0x0001'000E,
  kMovingOldData = 0x0001'000F,
  kMovingVersion = 0x0001'0010,
  kVersionText = 0x0001'0011,
  kMovingTable = 0x0001'0012,
  kCreatingOutputTable = 0x0001'0013,
  kNewRecordWrite = 0x0001'0014,
  kOldFileClose = 0x0001'0015,
  kNewFileClose = 0x0001'0016,  // a write error that the system reports only at the close
  kTableFileClose = 0x0001'0017,
  kDone = 0x0001'0018,
  kDoneSpacer = 0x0001'0019,
  kReminder = 0x0001'001A,
  // The menu's lines of the conversion choices: one check a row, in the
  // menu's order, from this one on (menu_line_site, conversion_choice.h).
  kMenuChoiceLines = 0x0002'0001,
  // The translation table file.
  kTableEntryRead = 0x0003'0001,
  kTableAbortSpacer = 0x0003'0002,
  kTableAbortMessage = 0x0003'0003,
};

}  // namespace cnfconv
