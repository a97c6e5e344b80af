#pragma once

#include <array>
#include <cstdint>

#include "conversion/file_system.h"
#include "platform/posix/folder_access.h"

namespace cnfconv::platform {

// The files of one folder, through POSIX calls made relative to it and by
// its rule for names others may have made (folder_access.h).  Reads of
// anything but a regular file wait for input beside the break request.
class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(const FolderAccess& folder) : folder_(folder) {}

  OpenResult open_read(std::string_view name) override;
  OpenResult create(std::string_view name, const DistinctFrom& distinct) override;
  TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override;
  std::uint64_t skip_zeros(FileHandle file) override;
  TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  FailureCode close(FileHandle file) override;

 private:
  // What an open descriptor reads from: a regular file never waits.
  enum class Reads : std::uint8_t { kStream, kRegular };

  void remember(int fd, Reads reads);
  void forget(int fd);
  [[nodiscard]] Reads reads_of(int fd) const;

  const FolderAccess& folder_;
  std::array<Reads, 256> reads_{};  // by descriptor; beyond it, every file is a stream
};

}  // namespace cnfconv::platform
