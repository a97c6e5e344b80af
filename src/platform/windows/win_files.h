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
  // `others_folder`: the current folder belongs to another user, so no
  // link among its names is followed (folder_owner.h).
  explicit WinFileSystem(bool others_folder = false)
      : open_flags_(others_folder ? FILE_FLAG_OPEN_REPARSE_POINT : 0) {
    slots_.fill({});
  }
  WinFileSystem(const WinFileSystem&) = delete;
  WinFileSystem& operator=(const WinFileSystem&) = delete;
  ~WinFileSystem() override;

  OpenResult open_read(std::string_view name) override;
  OpenResult create(std::string_view name, const DistinctFrom& distinct) override;
  TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override;
  TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  FailureCode close(FileHandle file) override;

  static constexpr std::size_t kSlots = 16;

 private:
  struct Slot {
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD type = FILE_TYPE_UNKNOWN;  // GetFileType: a disk file, a pipe, a device
  };

  OpenResult take_slot(HANDLE handle);
  [[nodiscard]] const Slot* slot_of(FileHandle file) const;

  DWORD open_flags_;
  std::array<Slot, kSlots> slots_{};
};

// Writes all the bytes to the handle: a full disk makes the write short,
// not failed; so does a write that moves nothing without an error.
TransferResult write_transfer(HANDLE handle, std::span<const std::uint8_t> bytes);

}  // namespace cnfconv::platform
