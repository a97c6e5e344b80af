#pragma once

#include <windows.h>

#include <cstddef>

namespace cnfconv::platform {

// What writing a whole buffer came to: the bytes that went, and the error
// that stopped it (ERROR_SUCCESS when all went, or when the handle took
// nothing more without an error).
struct Written {
  std::size_t count = 0;
  DWORD error = ERROR_SUCCESS;
};

// Writes all `size` bytes to `handle`, again after a partial write, until
// done, an error, or a write that moves nothing.
Written write_all(HANDLE handle, const void* data, std::size_t size);

}  // namespace cnfconv::platform
