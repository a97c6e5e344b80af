/*
 * Pushes a buffer through WriteFile in chunks of at most 1 GiB, which fit its DWORD count,
 * advancing by what each call moved.
 */
#include "platform/windows/write_all.h"

#include <algorithm>

namespace cnfconv::platform {
namespace {

// One request to WriteFile moves at most this much.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

}  // namespace

Written write_all(HANDLE handle, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  Written written;
  while (written.count < size) {
    DWORD moved = 0;
    const auto chunk = static_cast<DWORD>(std::min(size - written.count, kMaxChunk));
    if (::WriteFile(handle, bytes + written.count, chunk, &moved, nullptr) == 0) {
      written.error = ::GetLastError();
      break;
    }
    // Without this stop, a handle that takes nothing yet reports success would loop forever.
    if (moved == 0) {
      break;
    }
    written.count += moved;
  }
  return written;
}

}  // namespace cnfconv::platform
