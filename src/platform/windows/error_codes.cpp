#include "platform/windows/error_codes.h"

#include <windows.h>

#include <array>

namespace cnfconv::platform {
namespace {

struct ErrorRow {
  Win32Error error;
  FailureCode failure;
};

constexpr FailureCode device(FailureCode device_error) {
  return static_cast<FailureCode>(code::kDeviceBase + device_error);
}

constexpr FailureCode kGeneralFailure = device(12);

// Every error with a code of its own.  Win32 errors 19 to 31 are the DOS
// device errors 0 to 12; the newer "no medium" errors mean a drive that is
// not ready.  Errors 2 to 5 are listed for the reader: they would pass
// through anyway.
constexpr std::array<ErrorRow, 21> kErrors = {{
    {ERROR_SUCCESS, kGeneralFailure},  // a failure without a number is no success
    {ERROR_FILE_NOT_FOUND, code::kFileNotFound},
    {ERROR_PATH_NOT_FOUND, code::kPathNotFound},
    {ERROR_TOO_MANY_OPEN_FILES, code::kTooManyOpenFiles},
    {ERROR_ACCESS_DENIED, code::kAccessDenied},
    {ERROR_WRITE_PROTECT, device(0)},
    {ERROR_BAD_UNIT, device(1)},
    {ERROR_NOT_READY, device(2)},
    {ERROR_BAD_COMMAND, device(3)},
    {ERROR_CRC, device(4)},
    {ERROR_BAD_LENGTH, device(5)},
    {ERROR_SEEK, device(6)},
    {ERROR_NOT_DOS_DISK, device(7)},
    {ERROR_SECTOR_NOT_FOUND, device(8)},
    {ERROR_OUT_OF_PAPER, device(9)},
    {ERROR_WRITE_FAULT, device(10)},
    {ERROR_READ_FAULT, device(11)},
    {ERROR_GEN_FAILURE, device(12)},
    {ERROR_NO_MEDIA_IN_DRIVE, device(2)},
    {ERROR_DEVICE_NOT_CONNECTED, device(2)},
    {ERROR_FILENAME_EXCED_RANGE, code::kPathNotFound},
}};

// Numbers from here on would read as device failures, or would not fit
// the 8-bit exit status: they count as a general failure of the device.
constexpr Win32Error kFirstNonDosError = code::kDeviceBase;

}  // namespace

FailureCode failure_code_for(Win32Error error) {
  for (const ErrorRow& row : kErrors) {
    if (row.error == error) {
      return row.failure;
    }
  }
  if (error >= kFirstNonDosError) {
    return kGeneralFailure;
  }
  return static_cast<FailureCode>(error);
}

bool means_medium_full(Win32Error error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

}  // namespace cnfconv::platform
