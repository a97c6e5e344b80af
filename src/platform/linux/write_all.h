#pragma once

#include <cstddef>

namespace cnfconv::platform {

// What writing a whole buffer came to: the bytes that went, and the error
// number that stopped it (0 when all went, or when the descriptor took
// nothing more without an error).
struct Written {
  std::size_t count = 0;
  int error = 0;
};

// Writes all `size` bytes to `fd`, again after a partial write or an
// interruption, until done, an error, or a write that moves nothing.
Written write_all(int fd, const void* data, std::size_t size);

}  // namespace cnfconv::platform
