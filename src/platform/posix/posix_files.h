#pragma once

#include <array>
#include <cstdint>

#include "conversion/file_system.h"

namespace cnfconv::platform {

// The files of the current directory, through POSIX calls.  Reads of
// anything but a regular file wait for input beside the break request.
class PosixFileSystem final : public FileSystem {
 public:
  OpenResult open_read(std::string_view name) override;
  OpenResult create(std::string_view name, const DistinctFrom& distinct) override;
  TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override;
  TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  FailureCode close(FileHandle file) override;

 private:
  // What an open descriptor reads from: a regular file never waits.
  enum class Kind : std::uint8_t { kStream, kRegular };

  void remember(int fd, Kind kind);
  void forget(int fd);
  [[nodiscard]] Kind kind_of(int fd) const;

  std::array<Kind, 256> kinds_{};  // by descriptor; beyond it, every file is a stream
};

}  // namespace cnfconv::platform
