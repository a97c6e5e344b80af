#pragma once

#include <windows.h>

#include <array>

#include "conversion/file_system.h"

namespace cnfconv::platform {

// The files of the current folder through the Win32 file calls.  The run
// names its files by small numbers, as DOS did: they index a table of
// handles, and a full table fails an open with code 4.  A run holds at
// most three files at once.
class WinFileSystem final : public FileSystem {
 public:
  WinFileSystem() { slots_.fill(INVALID_HANDLE_VALUE); }
  WinFileSystem(const WinFileSystem&) = delete;
  WinFileSystem& operator=(const WinFileSystem&) = delete;
  ~WinFileSystem() override;

  OpenResult open_read(std::string_view name) override;
  OpenResult create(std::string_view name) override;
  TransferResult read(FileHandle file, std::span<std::uint8_t> buffer) override;
  TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  void close(FileHandle file) override;

  static constexpr std::size_t kSlots = 16;

 private:
  OpenResult open(std::string_view name, DWORD access, DWORD disposition);
  [[nodiscard]] HANDLE handle_of(FileHandle file) const;

  std::array<HANDLE, kSlots> slots_{};
};

}  // namespace cnfconv::platform
