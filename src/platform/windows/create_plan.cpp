#include "platform/windows/create_plan.h"

#include <string>
#include <system_error>
#include <utility>

#include "platform/windows/error_codes.h"

namespace cnfconv::platform {
namespace {

// As cnfconv.exe shares its files: others may read and write them.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;
// A file of these attributes is never replaced: a create with normal
// attributes over it fails with access denied, as CREATE_ALWAYS has it.
constexpr DWORD kRefusedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Whether a name that opens as nothing is no entry of the folder at all,
// rather than a link to something missing.
bool absent(const std::string& path) {
  WIN32_FIND_DATAA found{};
  const HANDLE search = ::FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return means_missing(::GetLastError());
  }
  ::FindClose(search);
  return false;
}

// Whether `name`, if any, leads to the regular file `id`.
bool leads_to(const NamedFolder& folder, std::string_view name, const FileId& id) {
  if (name.empty()) {
    return false;
  }
  const Looked other = look(std::string(folder.prefix) + std::string(name));
  return other.error == ERROR_SUCCESS && other.kind == FileKind::kRegular && other.id == id;
}

// Whether `name`, if any, is a link to a missing file.
bool links_to_missing(const NamedFolder& folder, std::string_view name) {
  if (name.empty()) {
    return false;
  }
  const std::string path = std::string(folder.prefix) + std::string(name);
  return look(path).error == ERROR_FILE_NOT_FOUND && !absent(path);
}

}  // namespace

FileId id_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

Looked look(const std::string& path) {
  Looked looked;
  const HANDLE handle = ::CreateFileA(path.c_str(), 0, kShareAll | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    looked.error = ::GetLastError();
    return looked;
  }
  const DWORD type = ::GetFileType(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (type == FILE_TYPE_PIPE) {
    looked.kind = FileKind::kFifo;
  } else if (type != FILE_TYPE_DISK || ::GetFileInformationByHandle(handle, &info) == 0) {
    looked.kind = FileKind::kDevice;
  } else {
    looked.attributes = info.dwFileAttributes;
    looked.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kDirectory
                                                                          : FileKind::kRegular;
    looked.id = id_of(info);
    looked.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  }
  ::CloseHandle(handle);
  return looked;
}

bool means_missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string message_of(DWORD error) {
  return std::system_category().message(static_cast<int>(error));
}

bool refused_link(const NamedFolder& folder, const std::string& path) {
  if (!folder.others) {
    return false;
  }
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

CreatePrediction refused_create(DWORD error, std::string reason) {
  return {CreatePrediction::Way::kRefused, failure_code_for(error), std::move(reason), {}};
}

// The name is looked at as the open for writing would find it; nothing is
// opened for any access, so a file is neither made nor cut here.
CreatePlan plan_create(const NamedFolder& folder, std::string_view name,
                       const DistinctFiles& distinct) {
  using Way = CreatePrediction::Way;
  CreatePlan plan;
  const std::string path = std::string(folder.prefix) + std::string(name);
  if (refused_link(folder, path)) {
    plan.prediction = refused_create(ERROR_ACCESS_DENIED, std::string(kOthersLink));
    return plan;
  }
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kRefusedAttributes) != 0) {
    plan.prediction = refused_create(ERROR_ACCESS_DENIED, "a hidden or system file");
    return plan;
  }
  const Looked looked = look(path);
  if (looked.error == ERROR_FILE_NOT_FOUND) {
    // Where a link to a missing file leads is not told (Wine shows no
    // link to Windows programs): only the create finds it out, the file
    // the run opens later being such a link too.
    if (!absent(path)) {
      plan.prediction = {Way::kUnknown, code::kNone, "a link to a missing file", {}};
    } else if (links_to_missing(folder, distinct.name)) {
      plan.prediction = {
          Way::kUnknown,
          code::kNone,
          "absent, but the link " + std::string(distinct.name) + " to a missing file may lead here",
          {}};
    } else {
      plan.prediction.way = Way::kCreates;
    }
    return plan;
  }
  if (looked.error != ERROR_SUCCESS) {
    plan.prediction = refused_create(looked.error, message_of(looked.error));
  } else if (looked.kind == FileKind::kDirectory) {
    plan.prediction = refused_create(ERROR_ACCESS_DENIED, "a folder");
  } else if (looked.kind != FileKind::kRegular) {
    plan.prediction = {
        Way::kRefused,
        code::kNotReady,
        looked.kind == FileKind::kFifo ? "a pipe, no disk file" : "a device, no disk file",
        {}};
  } else if (distinct.open_file != nullptr && *distinct.open_file == looked.id) {
    plan.prediction = refused_as_other_name(distinct.open_name);
  } else if (leads_to(folder, distinct.name, looked.id)) {
    plan.prediction = refused_as_other_name(distinct.name);
  } else {
    plan.prediction.way = Way::kReplaces;
    plan.existing = looked;
  }
  return plan;
}

}  // namespace cnfconv::platform
