#pragma once

#include <vector>

#include "conversion/failure_code.h"

namespace cnfconv::platform {

enum class FileOperation { kOpen, kCreate, kRead, kWrite };

// The failure code for an error number of a file operation.
FailureCode failure_code_for(int error_number, FileOperation operation);

// Errors of a write that mean the medium took no more: the write then
// counts as short rather than failed.
bool means_medium_full(int error_number);

// Every code failure_code_for can give, each once, in ascending order.
std::vector<FailureCode> failure_codes_in_table();

}  // namespace cnfconv::platform
