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
// a file or when the medium is full.  `failure` is non-zero on an error.
struct TransferResult {
  std::size_t count = 0;
  FailureCode failure = code::kNone;
};

// The files of the current directory, as the run needs them.  Every error
// comes back as a failure code; nothing here prompts or prints.
class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // Opens an existing file for reading; never creates one.
  virtual OpenResult open_read(std::string_view name) = 0;
  // Creates a file, or cuts an existing one to length 0, open for writing.
  virtual OpenResult create(std::string_view name) = 0;
  // Reads up to buffer.size() bytes at the current position.
  virtual TransferResult read(FileHandle file, std::span<std::uint8_t> buffer) = 0;
  // Writes the bytes at the current position.
  virtual TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) = 0;
  // Releases the file; errors are ignored.
  virtual void close(FileHandle file) = 0;
};

}  // namespace cnfconv
