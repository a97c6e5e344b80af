#pragma once

#include <cstdint>
#include <span>

#include "conversion/file_system.h"

namespace cnfconv {

// A stream of bytes read front to back, in requests of any size.  A read
// gives what has come, without waiting for the whole request, so a reader
// that has all it needs is never held up by a stream that stays open.
class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  virtual ~ByteSource() = default;

  // Reads up to buffer.size() bytes; a count of 0 without failure is the
  // end, and so is a read cut short by a break request.
  virtual TransferResult read(std::span<std::uint8_t> buffer) = 0;
  // Moves past bytes at the current position that are known to read as
  // zeros, without reading them (a hole of a sparse file), and gives how
  // many; a source that knows of none gives 0.
  virtual std::uint64_t skip_zeros() { return 0; }
};

// The bytes of an open file.
class FileByteSource final : public ByteSource {
 public:
  FileByteSource(FileSystem& files, FileHandle file) : files_(files), file_(file) {}
  TransferResult read(std::span<std::uint8_t> buffer) override {
    return files_.read_some(file_, buffer);
  }
  std::uint64_t skip_zeros() override { return files_.skip_zeros(file_); }

 private:
  FileSystem& files_;
  FileHandle file_;
};

}  // namespace cnfconv
