// The Win32 errors of the file operations become the run's failure codes.

#include "platform/windows/error_codes.h"

#include <gtest/gtest.h>

namespace cnfconv::platform {
namespace {

// Win32 error numbers, fixed by the system.
constexpr Win32Error kSuccess = 0;
constexpr Win32Error kFileNotFound = 2;
constexpr Win32Error kPathNotFound = 3;
constexpr Win32Error kTooManyOpenFiles = 4;
constexpr Win32Error kAccessDenied = 5;
constexpr Win32Error kInvalidHandle = 6;
constexpr Win32Error kWriteProtect = 19;
constexpr Win32Error kNotReady = 21;
constexpr Win32Error kGenFailure = 31;
constexpr Win32Error kSharingViolation = 32;
constexpr Win32Error kHandleDiskFull = 39;
constexpr Win32Error kDiskFull = 112;
constexpr Win32Error kAlreadyExists = 183;
constexpr Win32Error kFilenameExcedRange = 206;
constexpr Win32Error kNoMediaInDrive = 1112;
constexpr Win32Error kDeviceNotConnected = 1167;

struct ErrorCase {
  Win32Error error;
  FailureCode failure;
};

TEST(WindowsErrorCodes, Win32ErrorsToFailureCodes) {
  const ErrorCase cases[] = {
      // The DOS numbers are the failure codes.
      {kFileNotFound, 2},
      {kPathNotFound, 3},
      {kTooManyOpenFiles, 4},
      {kAccessDenied, 5},
      {kInvalidHandle, 6},
      {kSharingViolation, 32},
      {kDiskFull, 112},
      // Device failures.
      {kWriteProtect, 150},
      {kNotReady, 152},
      {kGenFailure, 162},
      {kNoMediaInDrive, 152},
      {kDeviceNotConnected, 152},
      // A name too long is a path that cannot be found.
      {kFilenameExcedRange, 3},
      // No number, or one that would read as a device failure or not fit
      // the exit status: a general failure.
      {kSuccess, 162},
      {150, 162},
      {kAlreadyExists, 162},
      {0xFFFFFFFF, 162},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(failure_code_for(c.error), c.failure) << "error " << c.error;
  }
}

TEST(WindowsErrorCodes, DeviceErrorsAre150PlusTheirDeviceNumber) {
  for (Win32Error error = kWriteProtect; error <= kGenFailure; ++error) {
    EXPECT_EQ(failure_code_for(error), 150 + (error - kWriteProtect)) << "error " << error;
  }
}

TEST(WindowsErrorCodes, AFullDiskMakesAWriteShort) {
  EXPECT_TRUE(means_medium_full(kDiskFull));
  EXPECT_TRUE(means_medium_full(kHandleDiskFull));
  for (const Win32Error e : {kAccessDenied, kWriteProtect, kGenFailure, kSuccess}) {
    EXPECT_FALSE(means_medium_full(e)) << e;
  }
}

}  // namespace
}  // namespace cnfconv::platform
