#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "conversion/failure_code.h"

namespace cnfconv {

using FileHandle = int;

struct OpenResult {
  FileHandle handle = -1;
  FailureCode failure = code::kNone;
};

// The outcome of one read or write request.  `count` is what was moved
// before the request ended; it is short of the request only at the end of
// a file, when the medium is full, or when a break request cut the request
// short.  `failure` is non-zero on an error.  A request cut short by a
// break has `broken` set and no failure of its own: the run acts on the
// break at its next break point.
struct TransferResult {
  std::size_t count = 0;
  FailureCode failure = code::kNone;
  bool broken = false;
};

// What a new file must not turn out to be another name of: a file the run
// holds open, and a file it will open later by name.  A file can have many
// names (hard and symbolic links), so only the file's identity tells.
struct DistinctFrom {
  FileHandle open_file = -1;  // -1: none
  std::string_view name;      // empty, or a name that may not exist at all
};

// The files of the current directory, as the run needs them.  Every error
// comes back as a failure code; nothing here prompts or prints.  No
// operation waits beyond a break request: an open or a read that waits for
// input (a FIFO, a terminal) or runs on without end (a device) ends once a
// break request is noted.
class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // Opens an existing file for reading; never creates one.
  virtual OpenResult open_read(std::string_view name) = 0;
  // Creates a regular file, or cuts an existing one to length 0, open for
  // writing.  Nothing is cut unless the file is a regular file (else
  // kNotReady) and is none of `distinct` (else kAccessDenied).
  virtual OpenResult create(std::string_view name, const DistinctFrom& distinct) = 0;
  // Reads what one transfer gives at the current position, at least one
  // byte unless the file has ended: it waits only while nothing has come.
  virtual TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) = 0;
  // Moves past bytes at the current position that are known to read as
  // zeros, without reading them (a hole of a sparse file), and gives how
  // many; 0 where the system tells of none.
  virtual std::uint64_t skip_zeros(FileHandle /*file*/) { return 0; }
  // Writes the bytes at the current position.
  virtual TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) = 0;
  // Releases the file.  Gives the failure of a write that the system
  // reports only now (kShortWrite for a full medium); the run looks at it
  // for the file it wrote.
  virtual FailureCode close(FileHandle file) = 0;
};

// Reads up to buffer.size() bytes, transfer after transfer (each one call
// of `read_some` with the rest of the buffer), as many as the file gives
// before its end, its first failure or a break.
template <typename ReadSome>
TransferResult read_all(const ReadSome& read_some, std::span<std::uint8_t> buffer) {
  TransferResult result;
  while (result.count < buffer.size() && !result.broken && result.failure == code::kNone) {
    const TransferResult part = read_some(buffer.subspan(result.count));
    if (part.count == 0 && !part.broken && part.failure == code::kNone) {
      break;  // the end of the file
    }
    result.count += part.count;
    result.failure = part.failure;
    result.broken = part.broken;
  }
  return result;
}

inline TransferResult read_all(FileSystem& files, FileHandle file, std::span<std::uint8_t> buffer) {
  return read_all([&](std::span<std::uint8_t> rest) { return files.read_some(file, rest); },
                  buffer);
}

}  // namespace cnfconv
