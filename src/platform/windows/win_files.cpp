#include "platform/windows/win_files.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/windows/break_request.h"
#include "platform/windows/create_plan.h"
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

// As planned (create_plan.h): an existing file is opened as itself,
// without truncating, and a missing one is made where the name leads.
// What was opened is planned again: only a disk file that the plan then
// lets the create replace is cut, so a name changed since the first plan,
// or a file made through a link that is another name of a file the run
// reads, is refused.
OpenResult WinFileSystem::create(std::string_view name, const DistinctFrom& distinct) {
  const std::string path(name);
  const Slot* open = slot_of(distinct.open_file);
  BY_HANDLE_FILE_INFORMATION open_info{};
  const bool holds_one =
      open != nullptr && ::GetFileInformationByHandle(open->handle, &open_info) != 0;
  const FileId open_id = id_of(open_info);
  const DistinctFiles files{holds_one ? &open_id : nullptr, {}, distinct.name};
  const NamedFolder folder{{}, open_flags_ != 0};
  const CreatePlan plan = plan_create(folder, name, files);
  if (plan.prediction.way == CreatePrediction::Way::kRefused) {
    return {-1, plan.prediction.failure};
  }
  const bool made = plan.prediction.way != CreatePrediction::Way::kReplaces;
  // Others may remove the new file while the run has it open, so that the
  // run can remove a file it made and refused by its handle.
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll | FILE_SHARE_DELETE,
                                      nullptr, made ? OPEN_ALWAYS : OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | open_flags_, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return {-1, failure_code_for(::GetLastError())};
  }
  if (open_flags_ != 0 && is_link(handle)) {
    ::CloseHandle(handle);  // the link itself, opened and left as it was
    return {-1, code::kAccessDenied};
  }
  FailureCode failure = code::kNone;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    failure = code::kNotReady;  // a device or a pipe: no medium to hold the record
  } else if (::GetFileInformationByHandle(handle, &info) == 0) {
    failure = failure_code_for(::GetLastError());
  } else if (const CreatePlan held = plan_create(folder, name, files);
             held.prediction.way != CreatePrediction::Way::kReplaces ||
             held.existing.id != id_of(info)) {
    // Another name of a file the run reads, or the name leads elsewhere now.
    failure = code::kAccessDenied;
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
