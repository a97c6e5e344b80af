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

}  // namespace cnfconv
