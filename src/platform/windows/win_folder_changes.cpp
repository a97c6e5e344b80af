// The changes a WinFolder makes, by the Win32 calls that do each in one
// step: a file made with CREATE_NEW (never an existing name, nor through a
// link), written through and flushed; CreateHardLinkA for the second name;
// MoveFileExA with MOVEFILE_WRITE_THROUGH for the rename, replacing only
// when asked; a removal by handle, of the very file that was made.

#include <windows.h>

#include <array>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/windows/error_codes.h"
#include "platform/windows/win_files.h"
#include "platform/windows/win_folder.h"

namespace cnfconv::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Change failed(DWORD error) {
  Change change{Change::Failure::kFailed, std::system_category().message(static_cast<int>(error)),
                failure_code_for(error)};
  switch (error) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      change.failure = Change::Failure::kExists;
      break;
    // What CreateHardLink gives where the file system has no hard links
    // (FAT, many network shares).
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_TOO_MANY_LINKS:
      change.failure = Change::Failure::kNoHardLinks;
      break;
    default:
      break;
  }
  return change;
}

Change done_or_last_error(BOOL done) { return done != 0 ? Change{} : failed(::GetLastError()); }

// A name that no longer leads to the file it named.
Change changed() {
  Change change = failed(ERROR_FILE_NOT_FOUND);
  change.failure = Change::Failure::kChanged;
  return change;
}

FileId id_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) == 0) {
    return {};
  }
  return platform::id_of(info);
}

class WinListing final : public FolderListing {
 public:
  WinListing(HANDLE search, const WIN32_FIND_DATAA& first) : search_(search), found_(first) {}
  WinListing(const WinListing&) = delete;
  WinListing& operator=(const WinListing&) = delete;
  ~WinListing() override { ::FindClose(search_); }

  std::optional<ListedName> next() override {
    while (!ended_) {
      const WIN32_FIND_DATAA entry = found_;
      ended_ = ::FindNextFileA(search_, &found_) == 0;
      const std::string name = entry.cFileName;
      if (name == "." || name == "..") {
        continue;
      }
      const DWORD attributes = entry.dwFileAttributes;
      return ListedName{name, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                  (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0};
    }
    return std::nullopt;
  }

 private:
  HANDLE search_;
  WIN32_FIND_DATAA found_;
  bool ended_ = false;
};

}  // namespace

WinFolder::HeldLock::~HeldLock() {
  if (mutex != nullptr) {
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
  }
}

// Windows has no lock of a folder that leaves the folder open to all: a
// mutex named after the folder's identity stands in for it, for the runs
// of this session.  One whose holder was killed is taken over.
Change WinFolder::lock(std::chrono::milliseconds wait) {
  const HANDLE folder = ::CreateFileA(prefix_.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    return failed(::GetLastError());
  }
  const FileId id = id_of(folder);
  ::CloseHandle(folder);
  std::array<char, 64> name{};
  (void)std::snprintf(name.data(), name.size(), "Local\\cnfupgrade-%llx-%llx",
                      static_cast<unsigned long long>(id.device),
                      static_cast<unsigned long long>(id.index));
  lock_.mutex = ::CreateMutexA(nullptr, FALSE, name.data());
  if (lock_.mutex == nullptr) {
    return failed(::GetLastError());
  }
  const DWORD waited = ::WaitForSingleObject(lock_.mutex, static_cast<DWORD>(wait.count()));
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    const DWORD error = waited == WAIT_TIMEOUT ? ERROR_LOCK_VIOLATION : ::GetLastError();
    ::CloseHandle(lock_.mutex);
    lock_.mutex = nullptr;
    Change change = failed(error);
    if (waited == WAIT_TIMEOUT) {
      change.failure = Change::Failure::kBusy;
    }
    return change;
  }
  return {};
}

// The new file takes the folder's permissions, as every file made there
// does; the old record's read-only attribute is not copied, so that the
// file can be renamed over it.
MadeFile WinFolder::make_file(std::string_view name, const ReadFile& /*like*/) {
  MadeFile made;
  const std::string path = prefix_ + std::string(name);
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    made.change = failed(::GetLastError());
    return made;
  }
  made.id = id_of(handle);
  made.handle = keep(handle);
  return made;
}

TransferResult WinFolder::write_made(FileHandle file, std::span<const std::uint8_t> bytes) {
  return write_transfer(handle_of(file), bytes);
}

Change WinFolder::sync_made(FileHandle file) {
  return done_or_last_error(::FlushFileBuffers(handle_of(file)));
}

Change WinFolder::close_made(FileHandle file) {
  HANDLE handle = handle_of(file);
  if (handle == nullptr) {
    return failed(ERROR_INVALID_HANDLE);
  }
  handles_[static_cast<std::size_t>(file)] = nullptr;
  return done_or_last_error(::CloseHandle(handle));
}

// Whether the name still leads to the file it names: as the run follows
// it, or the name itself (`own`: a link is not followed).
bool WinFolder::still(const Named& file, bool own) const {
  const std::string path = prefix_ + std::string(file.name);
  const HANDLE handle =
      ::CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | (own ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool same = id_of(handle) == file.id;
  ::CloseHandle(handle);
  return same;
}

Change WinFolder::link(const Named& existing, std::string_view name) {
  const std::string from = prefix_ + std::string(existing.name);
  if (refused_link(named(), from)) {
    return failed(ERROR_ACCESS_DENIED);
  }
  if (!still(existing, false)) {
    return changed();
  }
  const std::string to = prefix_ + std::string(name);
  return done_or_last_error(::CreateHardLinkA(to.c_str(), from.c_str(), nullptr));
}

Change WinFolder::rename(const Named& from, std::string_view to) {
  if (!still(from, true)) {
    return changed();
  }
  const std::string old_path = prefix_ + std::string(from.name);
  const std::string new_path = prefix_ + std::string(to);
  return done_or_last_error(
      ::MoveFileExA(old_path.c_str(), new_path.c_str(), MOVEFILE_WRITE_THROUGH));
}

Change WinFolder::replace(const Named& from, const Named& to) {
  if (!still(from, false) || !still(to, false)) {
    return changed();
  }
  const std::string old_path = prefix_ + std::string(from.name);
  const std::string new_path = prefix_ + std::string(to.name);
  return done_or_last_error(::MoveFileExA(old_path.c_str(), new_path.c_str(),
                                          MOVEFILE_WRITE_THROUGH | MOVEFILE_REPLACE_EXISTING));
}

// Opened as itself (a link is not followed) and removed through that
// handle, once it is known to be the file.
Change WinFolder::remove(const Named& name) {
  const std::string path = prefix_ + std::string(name.name);
  const HANDLE handle =
      ::CreateFileA(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return failed(::GetLastError());
  }
  Change change;
  if (id_of(handle) != name.id) {
    change = changed();
  } else {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    change = done_or_last_error(::SetFileInformationByHandle(handle, FileDispositionInfo,
                                                             &disposition, sizeof disposition));
  }
  ::CloseHandle(handle);
  return change;
}

// The foresight of each change, from the folder's names and what the
// create of a file there would give.
bool WinFolder::taken(std::string_view name) const {
  const std::string path = prefix_ + std::string(name);
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Change WinFolder::foresee_make(std::string_view name) {
  const CreatePrediction made = predict_create(name, {});
  if (made.way != CreatePrediction::Way::kRefused) {
    return {};
  }
  return {Change::Failure::kFailed, made.reason, made.failure};
}

Change WinFolder::foresee_link(const Named& existing, std::string_view name) {
  if (refused_link(named(), prefix_ + std::string(existing.name))) {
    return failed(ERROR_ACCESS_DENIED);
  }
  if (!still(existing, false)) {
    return changed();
  }
  return taken(name) ? failed(ERROR_ALREADY_EXISTS) : Change{};
}

Change WinFolder::foresee_rename(const Named& /*from*/, std::string_view to) {
  return taken(to) ? failed(ERROR_ALREADY_EXISTS) : Change{};
}

Change WinFolder::foresee_replace(const Named& /*from*/, const Named& to) {
  return still(to, false) ? Change{} : changed();
}

Change WinFolder::foresee_remove(const Named& name) {
  return still(name, true) ? Change{} : changed();
}

Change WinFolder::foresee_sync() { return {}; }

// The renames were written through (MOVEFILE_WRITE_THROUGH): the folder's
// names are on the disk already.
Change WinFolder::sync() { return {}; }

std::unique_ptr<FolderListing> WinFolder::list() {
  WIN32_FIND_DATAA first{};
  const HANDLE search = ::FindFirstFileA((prefix_ + "*").c_str(), &first);
  if (search == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  return std::make_unique<WinListing>(search, first);
}

std::unique_ptr<Folder> WinFolder::subfolder(std::string_view name) {
  const std::string path = name == "." ? prefix_ : prefix_ + std::string(name);
  auto folder = std::make_unique<WinFolder>(path);
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (name != "." && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    folder->problem_ = "a link to a folder, not followed";
  }
  return folder;
}

}  // namespace cnfconv::platform
