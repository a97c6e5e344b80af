#include "platform/linux/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace cnfconv::platform {

Written write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  Written written;
  while (written.count < size) {
    const ssize_t n = ::write(fd, bytes + written.count, size - written.count);
    if (n > 0) {
      written.count += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      written.error = n < 0 ? errno : 0;
      break;
    }
  }
  return written;
}

}  // namespace cnfconv::platform
