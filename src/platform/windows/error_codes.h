#pragma once

#include <cstdint>

#include "conversion/failure_code.h"

namespace cnfconv::platform {

// A Win32 error number, as GetLastError() gives it (a DWORD).
using Win32Error = std::uint32_t;

// The failure code for the Win32 error of an open, create, read or write.
// The numbers below 150 are the DOS error numbers and pass through; the
// device errors become 150 + their device error number.
FailureCode failure_code_for(Win32Error error);

// Errors of a write that mean the medium took no more: the write then
// counts as short rather than failed.
bool means_medium_full(Win32Error error);

}  // namespace cnfconv::platform
