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

using code::kGeneralFailure;

// Every error with a code of its own.  Win32 errors 19 to 31 are the DOS
// device errors 0 to 12; the newer "no medium" errors mean a drive that is
// not ready.  Errors 2 to 5 are listed for the reader: they would pass
// through anyway.
constexpr auto kErrors = std::to_array<ErrorRow>({
    {ERROR_SUCCESS, kGeneralFailure},  // a failure without a number is no success
    {ERROR_FILE_NOT_FOUND, code::kFileNotFound},
    {ERROR_PATH_NOT_FOUND, code::kPathNotFound},
    {ERROR_TOO_MANY_OPEN_FILES, code::kTooManyOpenFiles},
    {ERROR_ACCESS_DENIED, code::kAccessDenied},
    {ERROR_WRITE_PROTECT, code::kWriteProtected},
    {ERROR_BAD_UNIT, device(1)},
    {ERROR_NOT_READY, code::kNotReady},
    {ERROR_BAD_COMMAND, device(3)},
    {ERROR_CRC, device(4)},
    {ERROR_BAD_LENGTH, device(5)},
    {ERROR_SEEK, device(6)},
    {ERROR_NOT_DOS_DISK, device(7)},
    {ERROR_SECTOR_NOT_FOUND, device(8)},
    {ERROR_OUT_OF_PAPER, device(9)},
    {ERROR_WRITE_FAULT, code::kWriteFault},
    {ERROR_READ_FAULT, code::kReadFault},
    {ERROR_GEN_FAILURE, code::kGeneralFailure},
    {ERROR_NO_MEDIA_IN_DRIVE, code::kNotReady},
    {ERROR_DEVICE_NOT_CONNECTED, code::kNotReady},
    {ERROR_FILENAME_EXCED_RANGE, code::kPathNotFound},
});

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
