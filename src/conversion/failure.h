#pragma once

#include <cstdint>
#include <string>

#include "conversion/failure_code.h"

namespace cnfconv {

// Where a failure check stands.  The report prints the value as two groups
// of four hexadecimal digits: the module, then the check's number in it.
// The values are fixed, so a report means the same in every build.
enum class CheckSite : std::uint32_t {
  // The run.  A check behind a line of the dialogue finds what the last
  // file operation before it left pending, if anything; it is named after
  // that operation where there is one, else after the line.
  kBanner = 0x0001'0001,
  kMenuSpacerAbove = 0x0001'0002,
  kMenuLine1 = 0x0001'0003,
  kMenuLine2 = 0x0001'0004,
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
  // The translation table file.
  kTableEntryRead = 0x0003'0001,
  kTableAbortSpacer = 0x0003'0002,
  kTableAbortMessage = 0x0003'0003,
};

// "Runtime error NNN at XXXX:XXXX." with its CR LF: the code's low 8 bits
// as three decimal digits, then the site.
std::string format_report(FailureCode failure, CheckSite site);

}  // namespace cnfconv
