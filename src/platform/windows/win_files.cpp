#include "platform/windows/win_files.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/windows/break_request.h"
#include "platform/windows/error_codes.h"
#include "platform/windows/write_all.h"

namespace cnfconv::platform {
namespace {

// One request to ReadFile moves at most this much.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

DWORD chunk(std::size_t remaining) { return static_cast<DWORD>(std::min(remaining, kMaxChunk)); }

// Others may read and write the files while the run has them open, as
// they could under DOS without SHARE.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

// How often a read of a pipe that has nothing yet looks again: well
// within the time a break should take to act.
constexpr DWORD kPipePollMs = 20;

// A file created with normal attributes over a hidden or system file fails
// with access denied, as CREATE_ALWAYS has it; the create opens without
// truncating and so tests for that itself.
constexpr DWORD kRefusedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

struct FileIdentity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  bool operator==(const FileIdentity&) const = default;
};

bool identity_of(HANDLE handle, FileIdentity& id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || ::GetFileInformationByHandle(handle, &info) == 0) {
    return false;
  }
  id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

// The file that `path` leads to, through any links, opened with no access
// asked, only to read its information; INVALID_HANDLE_VALUE for none.
// Backup semantics open a folder too, which is then simply another file.
HANDLE open_for_information(const std::string& path) {
  return ::CreateFileA(path.c_str(), 0, kShareAll | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether the file that `name` leads to, if any, has the identity `id`.
bool names_file(std::string_view name, const FileIdentity& id) {
  if (name.empty()) {
    return false;
  }
  const HANDLE handle = open_for_information(std::string(name));
  FileIdentity other;
  const bool same = identity_of(handle, other) && other == id;
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
  }
  return same;
}

// Whether the handle is a link itself, opened as one: only a name opened
// with FILE_FLAG_OPEN_REPARSE_POINT can be.
bool is_link(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(handle, &info) != 0 &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Removes the file the handle stands for, whatever names lead to it now:
// a file the create made and then refused.
void remove_by_handle(HANDLE handle) {
  const HANDLE again = ::ReOpenFile(handle, DELETE, kShareAll | FILE_SHARE_DELETE, 0);
  if (again == INVALID_HANDLE_VALUE) {
    return;
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  (void)::SetFileInformationByHandle(again, FileDispositionInfo, &disposition, sizeof disposition);
  ::CloseHandle(again);
}

// A read that meets the end of a pipe is the end of the file.
bool means_end_of_file(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF;
}

}  // namespace

WinFileSystem::~WinFileSystem() {
  for (FileHandle file = 0; file < static_cast<FileHandle>(kSlots); ++file) {
    (void)close(file);
  }
}

OpenResult WinFileSystem::take_slot(HANDLE handle) {
  const auto free_slot = std::ranges::find(slots_, INVALID_HANDLE_VALUE, &Slot::handle);
  if (free_slot == slots_.end()) {
    ::CloseHandle(handle);
    return {-1, code::kTooManyOpenFiles};
  }
  *free_slot = {handle, ::GetFileType(handle)};
  return {static_cast<FileHandle>(free_slot - slots_.begin()), code::kNone};
}

// A folder of that name fails with ERROR_ACCESS_DENIED: without
// FILE_FLAG_BACKUP_SEMANTICS CreateFile opens no folder.
OpenResult WinFileSystem::open_read(std::string_view name) {
  const std::string path(name);
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | open_flags_, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return {-1, failure_code_for(::GetLastError())};
  }
  if (open_flags_ != 0 && is_link(handle)) {
    ::CloseHandle(handle);
    return {-1, code::kAccessDenied};  // a link in a folder of another user
  }
  return take_slot(handle);
}

// Opened without truncating: the file is cut only once it is known to be a
// disk file of its own.
OpenResult WinFileSystem::create(std::string_view name, const DistinctFrom& distinct) {
  const std::string path(name);
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kRefusedAttributes) != 0) {
    return {-1, code::kAccessDenied};
  }
  // Whether the create makes the file: ERROR_ALREADY_EXISTS would not
  // tell, as a link of that name counts as there.  A name is not opened to
  // find out, as opening a pipe would connect to it; but the attributes of
  // a symbolic link are the link's own, so a link is followed by an open
  // that asks no access, and one that leads nowhere makes the file.
  bool made = attributes == INVALID_FILE_ATTRIBUTES;
  if (!made && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    const HANDLE target = open_for_information(path);
    made = target == INVALID_HANDLE_VALUE;
    if (!made) {
      ::CloseHandle(target);
    }
  }
  // Others may remove the new file while the run has it open, so that the
  // run can remove a file it made and refused by its handle.
  const HANDLE handle =
      ::CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll | FILE_SHARE_DELETE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | open_flags_, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return {-1, failure_code_for(::GetLastError())};
  }
  if (open_flags_ != 0 && is_link(handle)) {
    ::CloseHandle(handle);  // the link itself, opened and left as it was
    return {-1, code::kAccessDenied};
  }
  FailureCode failure = code::kNone;
  FileIdentity id;
  const Slot* open = slot_of(distinct.open_file);
  FileIdentity open_id;
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    failure = code::kNotReady;  // a device or a pipe: no medium to hold the record
  } else if (!identity_of(handle, id)) {
    failure = failure_code_for(::GetLastError());
  } else if ((open != nullptr && identity_of(open->handle, open_id) && open_id == id) ||
             names_file(distinct.name, id)) {
    failure = code::kAccessDenied;  // another name of a file the run reads
  } else if (::SetEndOfFile(handle) == 0) {
    failure = failure_code_for(::GetLastError());
  }
  if (failure != code::kNone) {
    // A link made the create make a file that the other name leads to as
    // well: it goes again, by its handle, and the links stay.
    if (failure == code::kAccessDenied && made) {
      remove_by_handle(handle);
    }
    ::CloseHandle(handle);
    return {-1, failure};
  }
  return take_slot(handle);
}

const WinFileSystem::Slot* WinFileSystem::slot_of(FileHandle file) const {
  if (file < 0 || file >= static_cast<FileHandle>(kSlots) ||
      slots_[static_cast<std::size_t>(file)].handle == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  return &slots_[static_cast<std::size_t>(file)];
}

// The break request is looked at before every transfer, so a device that
// never ends is read until a break comes.  A read of a pipe cannot be
// woken, so a pipe is read only once it holds something (or has ended).
TransferResult WinFileSystem::read_some(FileHandle file, std::span<std::uint8_t> buffer) {
  TransferResult result;
  const Slot* slot = slot_of(file);
  if (slot == nullptr) {
    result.failure = failure_code_for(ERROR_INVALID_HANDLE);
    return result;
  }
  for (;;) {
    if (break_request::requested()) {
      result.broken = true;
      return result;
    }
    DWORD waiting = 0;
    if (slot->type == FILE_TYPE_PIPE &&
        ::PeekNamedPipe(slot->handle, nullptr, 0, nullptr, &waiting, nullptr) != 0 &&
        waiting == 0) {
      ::WaitForSingleObject(break_request::wake_event(), kPipePollMs);
      continue;
    }
    DWORD moved = 0;
    if (::ReadFile(slot->handle, buffer.data(), chunk(buffer.size()), &moved, nullptr) == 0) {
      const DWORD error = ::GetLastError();
      if (!means_end_of_file(error)) {
        result.failure = failure_code_for(error);
      }
      return result;
    }
    result.count = moved;
    return result;
  }
}

TransferResult write_transfer(HANDLE handle, std::span<const std::uint8_t> bytes) {
  const Written written = write_all(handle, bytes.data(), bytes.size());
  TransferResult result;
  result.count = written.count;
  if (written.error != ERROR_SUCCESS && !means_medium_full(written.error)) {
    result.failure = failure_code_for(written.error);
  }
  return result;
}

TransferResult WinFileSystem::write(FileHandle file, std::span<const std::uint8_t> bytes) {
  const Slot* slot = slot_of(file);
  if (slot == nullptr) {
    TransferResult result;
    result.failure = failure_code_for(ERROR_INVALID_HANDLE);
    return result;
  }
  return write_transfer(slot->handle, bytes);
}

FailureCode WinFileSystem::close(FileHandle file) {
  const Slot* slot = slot_of(file);
  if (slot == nullptr) {
    return code::kNone;
  }
  const HANDLE handle = slot->handle;
  slots_[static_cast<std::size_t>(file)] = {};
  if (::CloseHandle(handle) != 0) {
    return code::kNone;
  }
  const DWORD error = ::GetLastError();
  return means_medium_full(error) ? code::kShortWrite : failure_code_for(error);
}

}  // namespace cnfconv::platform
