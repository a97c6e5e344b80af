#pragma once

#include "conversion/file_system.h"

namespace cnfconv::platform {

// The files of the current directory, through POSIX calls.
class PosixFileSystem final : public FileSystem {
 public:
  OpenResult open_read(std::string_view name) override;
  OpenResult create(std::string_view name) override;
  TransferResult read(FileHandle file, std::span<std::uint8_t> buffer) override;
  TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  void close(FileHandle file) override;
};

}  // namespace cnfconv::platform
