#include "platform/linux/posix_folder.h"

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

#include "platform/linux/create_plan.h"
#include "platform/linux/error_codes.h"
#include "platform/linux/folder_checks.h"

namespace cnfconv::platform {
namespace {

// cnfconv opens its old files so; O_NOATIME is added where the system
// allows it, for the file's owner and for root.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Where such a name leads depends on the process that follows it.
constexpr std::string_view kByProcess = "a link into /proc or /sys, or through one of their links";

OpenPrediction failed(int error) {
  OpenPrediction outcome;
  outcome.way = OpenPrediction::Way::kFailed;
  outcome.failure = failure_code_for(error, FileOperation::kOpen);
  outcome.problem = std::strerror(error);
  return outcome;
}

}  // namespace

std::uint64_t PosixFolder::size_of(FileHandle file) const {
  struct stat st {};
  return ::fstat(file, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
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
OpenPrediction PosixFolder::open_by_rule(std::string_view name) {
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
  remember(opened, Reads::kRegular);
  outcome.way = OpenPrediction::Way::kOpened;
  outcome.file = ReadFile(*this, opened);
  return outcome;
}

// Opened with the owner's rights, a file of root's there cannot be opened
// without its access time: root, its own rights back, sets that on the
// open file.  The file also serves the one-step sync of its file system
// where the folder itself cannot be opened.
OpenPrediction PosixFolder::foresee_open(std::string_view name) {
  OpenPrediction outcome = open_by_rule(name);
  if (outcome.way != OpenPrediction::Way::kOpened) {
    return outcome;
  }
  const int fd = outcome.file.handle();
  if (const int flags = ::fcntl(fd, F_GETFL);
      flags >= 0 && (flags & O_NOATIME) == 0 && ::geteuid() == 0) {
    (void)::fcntl(fd, F_SETFL, flags | O_NOATIME);
  }
  if (!any_fd_.ok()) {
    any_fd_ = UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  }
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
