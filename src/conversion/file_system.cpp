/*
 * Fills a buffer by repeated partial reads until it is full, the file ends, a read fails or a
 * break cuts in.
 */
#include "conversion/file_system.h"

namespace cnfconv {

TransferResult read_all(FileSystem& files, FileHandle file, std::span<std::uint8_t> buffer) {
  TransferResult result;
  while (result.count < buffer.size() && !result.broken && result.failure == code::kNone) {
    const TransferResult part = files.read_some(file, buffer.subspan(result.count));
    if (part.count == 0 && !part.broken && part.failure == code::kNone) {
      break;  // the end of the file
    }
    // Bytes that arrive together with a failure or break still count.
    result.count += part.count;
    result.failure = part.failure;
    result.broken = part.broken;
  }
  return result;
}

}  // namespace cnfconv
