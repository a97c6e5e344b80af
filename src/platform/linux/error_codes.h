#pragma once

#include "conversion/failure_code.h"

namespace cnfconv::platform {

enum class FileOperation { kOpen, kCreate, kRead, kWrite };

// The failure code for an error number of a file operation.
FailureCode failure_code_for(int error_number, FileOperation operation);

// Errors of a write that mean the medium took no more: the write then
// counts as short rather than failed.
bool means_medium_full(int error_number);

}  // namespace cnfconv::platform
