#include "platform/windows/win_folder.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>

#include "platform/windows/create_plan.h"
#include "platform/windows/error_codes.h"
#include "platform/windows/folder_owner.h"

namespace cnfconv::platform {
namespace {

// As cnfconv.exe shares its files: others may read and write them.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() {
    if (ok()) {
      ::CloseHandle(handle_);
    }
  }
  [[nodiscard]] bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Asked of the folder's handle: only the volume's flags are read.
bool on_read_only_volume(HANDLE folder) {
  DWORD flags = 0;
  return ::GetVolumeInformationByHandleW(folder, nullptr, 0, nullptr, nullptr, &flags, nullptr,
                                         0) != 0 &&
         (flags & FILE_READ_ONLY_VOLUME) != 0;
}

}  // namespace

void* WinFolder::handle_of(FileHandle file) const {
  return file >= 0 && static_cast<std::size_t>(file) < handles_.size()
             ? handles_[static_cast<std::size_t>(file)]
             : nullptr;
}

// The run's files go through the run's own file system, by the folder's
// path; the looked-at ones are the folder's.
OpenResult WinFolder::open_read(std::string_view name) {
  OpenResult opened = run_->open_read(prefix_ + std::string(name));
  opened.handle = opened.handle >= 0 ? opened.handle + kRunFiles : opened.handle;
  return opened;
}

OpenResult WinFolder::create(std::string_view name, const DistinctFrom& distinct) {
  // The table is named in the folder too.
  const std::string table = distinct.name.empty() ? "" : prefix_ + std::string(distinct.name);
  const DistinctFrom there{distinct.open_file >= kRunFiles ? distinct.open_file - kRunFiles : -1,
                           table};
  OpenResult made = run_->create(prefix_ + std::string(name), there);
  made.handle = made.handle >= 0 ? made.handle + kRunFiles : made.handle;
  return made;
}

TransferResult WinFolder::write(FileHandle file, std::span<const std::uint8_t> bytes) {
  return file >= kRunFiles ? run_->write(file - kRunFiles, bytes)
                           : TransferResult{0, code::kAccessDenied, false};
}

FailureCode WinFolder::close(FileHandle file) {
  if (file >= kRunFiles) {
    return run_->close(file - kRunFiles);
  }
  if (HANDLE handle = handle_of(file); handle != nullptr) {
    ::CloseHandle(handle);
    handles_[static_cast<std::size_t>(file)] = nullptr;
  }
  return code::kNone;
}

TransferResult WinFolder::read_some(FileHandle file, std::span<std::uint8_t> buffer) {
  if (file >= kRunFiles) {
    return run_->read_some(file - kRunFiles, buffer);
  }
  TransferResult result;
  DWORD moved = 0;
  const DWORD wanted =
      static_cast<DWORD>(std::min<std::size_t>(buffer.size(), std::size_t{1} << 30));
  if (::ReadFile(handle_of(file), buffer.data(), wanted, &moved, nullptr) == 0) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE) {
      result.failure = failure_code_for(error);
    }
    return result;
  }
  result.count = moved;
  return result;
}

std::uint64_t WinFolder::size_of(FileHandle file) const {
  LARGE_INTEGER size{};
  return ::GetFileSizeEx(handle_of(file), &size) != 0 ? static_cast<std::uint64_t>(size.QuadPart)
                                                      : 0;
}

WinFolder::WinFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    problem_ = message_of(::GetLastError());
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    problem_ = message_of(ERROR_DIRECTORY);
  }
  prefix_ = path;
  if (!prefix_.ends_with('\\') && !prefix_.ends_with('/')) {
    prefix_ += '\\';
  }
  others_ = problem_.empty() && owned_by_another(path);
  run_ = std::make_unique<WinFileSystem>(others_);
}

WinFolder::~WinFolder() {
  for (std::size_t i = 0; i < handles_.size(); ++i) {
    close(static_cast<FileHandle>(i));
  }
}

NameFacts WinFolder::facts(std::string_view name) {
  NameFacts facts;
  if (refused_link(named(), prefix_ + std::string(name))) {
    facts.kind = FileKind::kUnreachable;
    facts.problem = kOthersLink;
    return facts;
  }
  const Looked looked = look(prefix_ + std::string(name));
  if (looked.error != ERROR_SUCCESS) {
    if (!means_missing(looked.error)) {
      facts.kind = FileKind::kUnreachable;
      facts.problem = message_of(looked.error);
    }
    return facts;
  }
  facts.kind = looked.kind;
  facts.id = looked.id;
  facts.size = looked.kind == FileKind::kRegular ? looked.size : 0;
  return facts;
}

FileHandle WinFolder::keep(void* handle) {
  const auto free = std::find(handles_.begin(), handles_.end(), nullptr);
  const auto slot = static_cast<std::size_t>(free - handles_.begin());
  if (free == handles_.end()) {
    handles_.push_back(handle);
  } else {
    *free = handle;
  }
  return static_cast<FileHandle>(slot);
}

// A pipe or a device is not opened: a pipe's reads wait, and what a
// device gives is its own.  Anything else is opened as cnfconv.exe opens it.
OpenPrediction WinFolder::foresee_open(std::string_view name) {
  const std::string path = prefix_ + std::string(name);
  OpenPrediction outcome;
  if (refused_link(named(), path)) {
    outcome.failure = code::kAccessDenied;
    return outcome;
  }
  const Looked looked = look(path);
  if (looked.error == ERROR_SUCCESS &&
      (looked.kind == FileKind::kFifo || looked.kind == FileKind::kDevice)) {
    outcome.way = OpenPrediction::Way::kUnknown;
    outcome.kind = looked.kind;
    return outcome;
  }
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    outcome.failure = failure_code_for(::GetLastError());
    return outcome;
  }
  outcome.way = OpenPrediction::Way::kOpened;
  outcome.file = ReadFile(*this, keep(handle));
  outcome.id = looked.id;
  return outcome;
}

// The create as cnfconv.exe plans it, with what the system would allow
// of the open that follows found out here: an existing file is opened for
// writing and closed again without a byte written, and for a new one the
// folder is asked whether a file may be added; nothing is made.
CreatePrediction WinFolder::predict_create(std::string_view name, const DistinctFiles& distinct) {
  using Way = CreatePrediction::Way;
  CreatePlan plan = plan_create(named(), name, distinct);
  if (plan.prediction.way == Way::kReplaces) {
    const std::string path = prefix_ + std::string(name);
    const UniqueHandle writable(::CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!writable.ok()) {
      const DWORD error = ::GetLastError();
      return refused_create(error, (plan.existing.attributes & FILE_ATTRIBUTE_READONLY) != 0
                                       ? "read-only"
                                       : message_of(error));
    }
  } else if (plan.prediction.way == Way::kCreates) {
    const UniqueHandle folder(::CreateFileA(prefix_.c_str(), FILE_ADD_FILE,
                                            kShareAll | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.ok()) {
      return refused_create(::GetLastError(), "the folder is not writable for you");
    }
    if (on_read_only_volume(folder.get())) {
      return refused_create(ERROR_WRITE_PROTECT, "on a read-only volume");
    }
  }
  return std::move(plan.prediction);
}

std::uint64_t WinFolder::size_limit() const { return std::numeric_limits<std::uint64_t>::max(); }

}  // namespace cnfconv::platform

namespace cnfconv {

std::unique_ptr<Folder> open_folder(const std::string& path) {
  return std::make_unique<platform::WinFolder>(path);
}

}  // namespace cnfconv
