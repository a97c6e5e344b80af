#include "platform/linux/error_codes.h"

#include <array>
#include <cerrno>

namespace cnfconv::platform {
namespace {

using code::kGeneralFailure;
using code::kReadFault;
using code::kWriteFault;

struct ErrorRow {
  int error_number;
  FailureCode open;
  FailureCode create;
  FailureCode read;
  FailureCode write;
};

// Every error number the file operations map to a code of their own; any
// other is a general failure of the device.
constexpr auto kErrors = std::to_array<ErrorRow>({
    {ENOENT, code::kFileNotFound, code::kPathNotFound, kGeneralFailure, kGeneralFailure},
    {ENOTDIR, code::kPathNotFound, code::kPathNotFound, kGeneralFailure, kGeneralFailure},
    {ENAMETOOLONG, code::kPathNotFound, code::kPathNotFound, kGeneralFailure, kGeneralFailure},
    {ELOOP, code::kPathNotFound, code::kPathNotFound, kGeneralFailure, kGeneralFailure},
    {EMFILE, code::kTooManyOpenFiles, code::kTooManyOpenFiles, kGeneralFailure, kGeneralFailure},
    {ENFILE, code::kTooManyOpenFiles, code::kTooManyOpenFiles, kGeneralFailure, kGeneralFailure},
    {EACCES, code::kAccessDenied, code::kAccessDenied, code::kAccessDenied, code::kAccessDenied},
    {EPERM, code::kAccessDenied, code::kAccessDenied, code::kAccessDenied, code::kAccessDenied},
    {EISDIR, code::kAccessDenied, code::kAccessDenied, code::kAccessDenied, code::kAccessDenied},
    {ETXTBSY, code::kAccessDenied, code::kAccessDenied, code::kAccessDenied, code::kAccessDenied},
    {EROFS, code::kWriteProtected, code::kWriteProtected, code::kWriteProtected,
     code::kWriteProtected},
    {ENXIO, code::kNotReady, code::kNotReady, code::kNotReady, code::kNotReady},
    {ENODEV, code::kNotReady, code::kNotReady, code::kNotReady, code::kNotReady},
    {ENOMEDIUM, code::kNotReady, code::kNotReady, code::kNotReady, code::kNotReady},
    {EIO, kGeneralFailure, kGeneralFailure, kReadFault, kWriteFault},
});

}  // namespace

FailureCode failure_code_for(int error_number, FileOperation operation) {
  for (const ErrorRow& row : kErrors) {
    if (row.error_number != error_number) {
      continue;
    }
    switch (operation) {
      case FileOperation::kOpen:
        return row.open;
      case FileOperation::kCreate:
        return row.create;
      case FileOperation::kRead:
        return row.read;
      case FileOperation::kWrite:
        return row.write;
    }
  }
  return kGeneralFailure;
}

bool means_medium_full(int error_number) {
  return error_number == ENOSPC || error_number == EDQUOT || error_number == EFBIG;
}

}  // namespace cnfconv::platform
