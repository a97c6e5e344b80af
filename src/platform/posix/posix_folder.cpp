#include "platform/posix/posix_folder.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/posix/create_plan.h"
#include "platform/posix/error_codes.h"

namespace cnfconv::platform {
namespace {

// cnfconv opens its old files so; O_NOATIME is added where the system
// allows it, for the file's owner and for root.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Where such a name leads depends on the process that follows it.
constexpr std::string_view kByProcess = "a link into /proc or /sys, or through one of their links";

// The error the system's check of `mode` (R_OK, W_OK) on the very file
// `fd` stands for gives, or 0: as an open checks it, but for the things
// only an open looks at (see below).
int access_error(int fd, int mode) {
  return ::faccessat(AT_FDCWD, fd_path(fd).c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

// Whether a comma-separated list of mount options holds `option`.
bool has_option(std::string_view options, std::string_view option) {
  while (!options.empty()) {
    const std::size_t comma = options.find(',');
    if (options.substr(0, comma) == option) {
      return true;
    }
    options.remove_prefix(comma == std::string_view::npos ? options.size() : comma + 1);
  }
  return false;
}

enum class ReadOnly : std::uint8_t { kNo, kMount, kFileSystem };

// Whether the file's mount, or its whole file system, is read-only: the
// system checks the two at different points of an open for writing.
ReadOnly read_only(int fd) {
  struct statvfs vfs {};
  if (::fstatvfs(fd, &vfs) != 0 || (vfs.f_flag & ST_RDONLY) == 0) {
    return ReadOnly::kNo;
  }
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 || (sx.stx_mask & STATX_MNT_ID) == 0) {
    return ReadOnly::kMount;
  }
  // "36 35 98:0 /mnt1 /mnt1 rw,noatime master:1 - ext3 /dev/root rw,errors=continue"
  std::FILE* mounts = std::fopen("/proc/self/mountinfo", "re");
  if (mounts == nullptr) {
    return ReadOnly::kMount;
  }
  ReadOnly found = ReadOnly::kMount;
  std::array<char, 4096> line{};
  const std::string id = std::to_string(sx.stx_mnt_id) + " ";
  while (std::fgets(line.data(), static_cast<int>(line.size()), mounts) != nullptr) {
    std::string_view text(line.data());
    if (!text.starts_with(id)) {
      continue;
    }
    if (text.ends_with('\n')) {
      text.remove_suffix(1);
    }
    // The last field holds the file system's own options.
    if (text.find(" - ") != std::string_view::npos &&
        has_option(text.substr(text.rfind(' ') + 1), "ro")) {
      found = ReadOnly::kFileSystem;
    }
    break;
  }
  (void)std::fclose(mounts);
  return found;
}

std::uint64_t attributes(int fd) {
  struct statx sx {};
  return ::statx(fd, "", AT_EMPTY_PATH, 0, &sx) == 0 ? sx.stx_attributes & sx.stx_attributes_mask
                                                     : 0;
}

// What an open for writing of the existing file `fd` stands for gives,
// in the order the system checks: a read-only file system, an immutable
// file, the permissions, an append-only file, a read-only mount.
int write_refusal(int fd) {
  const ReadOnly ro = read_only(fd);
  if (ro == ReadOnly::kFileSystem) {
    return EROFS;
  }
  const std::uint64_t attrs = attributes(fd);
  if ((attrs & STATX_ATTR_IMMUTABLE) != 0) {
    return EPERM;
  }
  if (const int error = access_error(fd, W_OK); error == EACCES || error == EPERM) {
    return error;
  }
  if ((attrs & STATX_ATTR_APPEND) != 0) {
    return EPERM;
  }
  return ro == ReadOnly::kMount ? EROFS : 0;
}

// What making a new file in the folder `parent` gives: the folder must be
// searched, its mount writable, and the folder writable.
int create_refusal(int parent) {
  if (::faccessat(parent, ".", X_OK, AT_EACCESS) != 0) {
    return errno;
  }
  if (read_only(parent) != ReadOnly::kNo) {
    return EROFS;
  }
  return ::faccessat(parent, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

OpenPrediction failed(int error) {
  OpenPrediction outcome;
  outcome.way = OpenPrediction::Way::kFailed;
  outcome.failure = failure_code_for(error, FileOperation::kOpen);
  return outcome;
}

}  // namespace

TransferResult PosixFolder::read_some(FileHandle file, std::span<std::uint8_t> buffer) {
  TransferResult result;
  for (;;) {
    const ssize_t n = ::read(file, buffer.data(), buffer.size());
    if (n >= 0) {
      result.count = static_cast<std::size_t>(n);
      return result;
    }
    if (errno != EINTR) {
      result.failure = failure_code_for(errno, FileOperation::kRead);
      return result;
    }
  }
}

std::uint64_t PosixFolder::size_of(FileHandle file) const {
  struct stat st {};
  return ::fstat(file, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::uint64_t PosixFolder::skip_hole(FileHandle file) { return platform::skip_hole(file); }

void PosixFolder::close(FileHandle file) {
  if (file >= 0) {
    ::close(file);
  }
}

// A folder that may be searched but not listed opens, as cnfconv can run
// in one; cnfcheck never lists a folder.  One that cannot be entered is no
// place to start cnfconv in.
PosixFolder::PosixFolder(const std::string& path) : PosixFolder(FolderAccess(path)) {}

PosixFolder::PosixFolder(int parent, std::string_view name)
    : PosixFolder(FolderAccess(parent, name)) {}

PosixFolder::PosixFolder(FolderAccess access) : access_(std::move(access)) {
  if (!access_.refusal().empty()) {
    problem_ = access_.refusal();
  } else if (access_.error() != 0) {
    problem_ = std::strerror(access_.error());
  } else if (::faccessat(access_.fd(), ".", X_OK, AT_EACCESS) != 0) {
    problem_ = std::strerror(errno);
  }
}

NameFacts PosixFolder::facts(std::string_view name) {
  const OwnerRights rights(access_);
  const Located found = locate(access_, name);
  NameFacts facts;
  facts.link = found.target;
  if (found.through_proc) {
    facts.kind = FileKind::kUnreachable;
    facts.problem = kByProcess;
  } else if (!found.refusal.empty()) {
    facts.kind = FileKind::kUnreachable;
    facts.problem = found.refusal;
  } else if (found.error != 0) {
    if (found.error != ENOENT) {
      facts.kind = FileKind::kUnreachable;
      facts.problem = std::strerror(found.error);
    }
  } else {
    facts.kind = kind_of(found.st.st_mode);
    facts.size =
        facts.kind == FileKind::kRegular ? static_cast<std::uint64_t>(found.st.st_size) : 0;
    facts.id = id_of(found.st);
    facts.owner = static_cast<std::uint32_t>(found.st.st_uid);
  }
  return facts;
}

// Found as the run finds it; only a regular file is opened.  What the
// system would check of a FIFO or a device before opening it is asked of
// access(): nothing is opened, so no writer waiting for a reader is woken
// and no driver acts.  A file of /proc or /sys, and one reached through a
// link there, is what the asking process makes it: not read here.
OpenPrediction PosixFolder::open_read(std::string_view name) {
  const OwnerRights rights(access_);
  const Located found = locate(access_, name);
  OpenPrediction outcome;
  if (found.through_proc) {
    outcome.way = OpenPrediction::Way::kUnknown;
    outcome.kind = FileKind::kRegular;
    return outcome;
  }
  if (found.error != 0) {
    return failed(found.error);
  }
  if (const int error = read_refusal(access_, found); error != 0) {
    return failed(error);
  }
  outcome.id = id_of(found.st);
  outcome.kind = kind_of(found.st.st_mode);
  outcome.owner = static_cast<std::uint32_t>(found.st.st_uid);
  const int fd = found.file.get();
  if (outcome.kind != FileKind::kRegular || in_proc(fd)) {
    if (const int error = access_error(fd, R_OK); error != 0) {
      return failed(error);
    }
    struct statvfs vfs {};
    if (outcome.kind == FileKind::kDevice && ::fstatvfs(fd, &vfs) == 0 &&
        (vfs.f_flag & ST_NODEV) != 0) {
      return failed(EACCES);
    }
    if (outcome.kind == FileKind::kSocket) {
      return failed(ENXIO);  // a socket cannot be opened as a file
    }
    outcome.way = outcome.kind == FileKind::kFifo ? OpenPrediction::Way::kWaits
                                                  : OpenPrediction::Way::kUnknown;
    return outcome;
  }
  int opened = reopen(found, kReadFlags | O_NOATIME);
  if (opened < 0 && errno == EPERM) {
    opened = reopen(found, kReadFlags);
  }
  if (opened < 0) {
    return failed(errno);
  }
  outcome.way = OpenPrediction::Way::kOpened;
  outcome.file = ReadFile(*this, opened);
  return outcome;
}

// The create as the run plans it, with the system's checks of the open
// that would follow asked of access() and the file system: nothing is
// made, and nothing is opened for writing.
CreatePrediction PosixFolder::predict_create(std::string_view name, const DistinctFiles& distinct) {
  using Way = CreatePrediction::Way;
  const OwnerRights rights(access_);
  CreatePlan plan = plan_create(access_, name, distinct);
  CreatePrediction& prediction = plan.prediction;
  if (plan.through_proc) {
    return {Way::kUnknown, code::kNone, std::string(kByProcess), {}};
  }
  if (prediction.way == Way::kReplaces) {
    const int fd = plan.existing.file.get();
    if (const int error = write_refusal(fd); error != 0) {
      return refused_create(error, false, access_.trust() == Trust::kAsOwner);
    }
  } else if (prediction.way == Way::kCreates || prediction.way == Way::kCreatesThroughLink) {
    const int parent = plan.made_at.parent.get();
    if (const int error = create_refusal(parent); error != 0) {
      return refused_create(error, true, access_.trust() == Trust::kAsOwner);
    }
  }
  return std::move(prediction);
}

std::uint64_t PosixFolder::size_limit() const {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace cnfconv::platform

namespace cnfconv {

std::unique_ptr<Folder> open_folder(const std::string& path) {
  return std::make_unique<platform::PosixFolder>(path);
}

}  // namespace cnfconv
