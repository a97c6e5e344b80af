#include "platform/windows/win_files.h"

#include <algorithm>
#include <string>

#include "platform/windows/error_codes.h"

namespace cnfconv::platform {
namespace {

// One request to ReadFile or WriteFile moves at most this much.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

DWORD chunk(std::size_t remaining) { return static_cast<DWORD>(std::min(remaining, kMaxChunk)); }

// Others may read and write the files while the run has them open, as
// they could under DOS without SHARE.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

}  // namespace

WinFileSystem::~WinFileSystem() {
  for (FileHandle file = 0; file < static_cast<FileHandle>(kSlots); ++file) {
    close(file);
  }
}

OpenResult WinFileSystem::open_read(std::string_view name) {
  return open(name, GENERIC_READ, OPEN_EXISTING);
}

OpenResult WinFileSystem::create(std::string_view name) {
  return open(name, GENERIC_WRITE, CREATE_ALWAYS);
}

OpenResult WinFileSystem::open(std::string_view name, DWORD access, DWORD disposition) {
  const auto free_slot = std::ranges::find(slots_, INVALID_HANDLE_VALUE);
  if (free_slot == slots_.end()) {
    return {-1, code::kTooManyOpenFiles};
  }
  // A folder of that name fails with ERROR_ACCESS_DENIED: without
  // FILE_FLAG_BACKUP_SEMANTICS CreateFile opens no folder.
  const std::string path(name);
  const HANDLE handle = ::CreateFileA(path.c_str(), access, kShareAll, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return {-1, failure_code_for(::GetLastError())};
  }
  *free_slot = handle;
  return {static_cast<FileHandle>(free_slot - slots_.begin()), code::kNone};
}

HANDLE WinFileSystem::handle_of(FileHandle file) const {
  if (file < 0 || file >= static_cast<FileHandle>(kSlots)) {
    return INVALID_HANDLE_VALUE;
  }
  return slots_[static_cast<std::size_t>(file)];
}

TransferResult WinFileSystem::read(FileHandle file, std::span<std::uint8_t> buffer) {
  const HANDLE handle = handle_of(file);
  TransferResult result;
  if (handle == INVALID_HANDLE_VALUE) {
    result.failure = failure_code_for(ERROR_INVALID_HANDLE);
    return result;
  }
  while (result.count < buffer.size()) {
    DWORD moved = 0;
    if (::ReadFile(handle, buffer.data() + result.count, chunk(buffer.size() - result.count),
                   &moved, nullptr) == 0) {
      result.failure = failure_code_for(::GetLastError());
      return result;
    }
    if (moved == 0) {
      break;  // the end of the file
    }
    result.count += moved;
  }
  return result;
}

TransferResult WinFileSystem::write(FileHandle file, std::span<const std::uint8_t> bytes) {
  const HANDLE handle = handle_of(file);
  TransferResult result;
  if (handle == INVALID_HANDLE_VALUE) {
    result.failure = failure_code_for(ERROR_INVALID_HANDLE);
    return result;
  }
  while (result.count < bytes.size()) {
    DWORD moved = 0;
    if (::WriteFile(handle, bytes.data() + result.count, chunk(bytes.size() - result.count), &moved,
                    nullptr) == 0) {
      // A full disk makes the write short, not failed.
      const DWORD error = ::GetLastError();
      if (!means_medium_full(error)) {
        result.failure = failure_code_for(error);
      }
      return result;
    }
    if (moved == 0) {
      break;  // the medium took nothing more
    }
    result.count += moved;
  }
  return result;
}

void WinFileSystem::close(FileHandle file) {
  const HANDLE handle = handle_of(file);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);  // an error of the close is ignored
    slots_[static_cast<std::size_t>(file)] = INVALID_HANDLE_VALUE;
  }
}

}  // namespace cnfconv::platform
