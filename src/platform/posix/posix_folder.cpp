#include "platform/posix/posix_folder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "platform/posix/error_codes.h"

namespace cnfconv::platform {
namespace {

// cnfconv opens its old files so; O_NOATIME is added where the system
// allows it, for the file's owner and for root.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// Following a name through more links than this gives ELOOP.
constexpr int kMaxLinks = 40;

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  [[nodiscard]] int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) {
    return FileKind::kRegular;
  }
  if (S_ISDIR(mode)) {
    return FileKind::kDirectory;
  }
  if (S_ISFIFO(mode)) {
    return FileKind::kFifo;
  }
  return S_ISSOCK(mode) ? FileKind::kSocket : FileKind::kDevice;
}

FileId id_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string link_target(int dir, const char* name) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(dir, name, target.data(), target.size());
    if (n < 0) {
      return {};
    }
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// Where a name leads when the system follows it for a create: the folder
// it ends in and the last name there, which may not exist yet.
struct Resolution {
  int error = 0;  // what following the name gives, else 0
  UniqueFd parent;
  std::string last;
  bool exists = false;
  struct stat st {};   // of the file, when it exists
  int links = 0;       // the symbolic links followed
  std::string target;  // the last link's target, as written
};

Resolution resolve(int folder, std::string_view name) {
  Resolution r;
  UniqueFd base(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  std::string rest(name);
  for (;;) {
    const std::size_t slash = rest.rfind('/');
    std::string dir = slash == std::string::npos ? "" : rest.substr(0, slash == 0 ? 1 : slash);
    r.last = slash == std::string::npos ? rest : rest.substr(slash + 1);
    if (r.last.empty()) {
      r.error = EISDIR;  // a name that ends in a slash names a folder
      return r;
    }
    if (dir.empty()) {
      r.parent = UniqueFd(::fcntl(base.get(), F_DUPFD_CLOEXEC, 0));
    } else {
      const int start = rest.front() == '/' ? AT_FDCWD : base.get();
      r.parent = UniqueFd(::openat(start, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (r.parent.get() < 0) {
      r.error = errno;
      return r;
    }
    if (::fstatat(r.parent.get(), r.last.c_str(), &r.st, AT_SYMLINK_NOFOLLOW) != 0) {
      r.error = errno == ENOENT ? 0 : errno;
      return r;
    }
    if (!S_ISLNK(r.st.st_mode)) {
      r.exists = true;
      return r;
    }
    if (++r.links > kMaxLinks) {
      r.error = ELOOP;
      return r;
    }
    r.target = link_target(r.parent.get(), r.last.c_str());
    rest = r.target;
    base = std::move(r.parent);
  }
}

bool same_place(const Resolution& a, const Resolution& b) {
  struct stat pa {};
  struct stat pb {};
  return a.error == 0 && b.error == 0 && !a.exists && !b.exists && a.last == b.last &&
         ::fstat(a.parent.get(), &pa) == 0 && ::fstat(b.parent.get(), &pb) == 0 &&
         id_of(pa) == id_of(pb);
}

std::string what_refuses(int error, bool new_file) {
  switch (error) {
    case EACCES:
      return new_file ? "the folder is not writable for you" : "read-only for you";
    case EROFS:
      return "on a read-only file system";
    case EISDIR:
      return "a folder";
    case EPERM:
      return "immutable or append-only";
    case ETXTBSY:
      return "a program that is running";
    case ENOENT:
      return "a symbolic link into a folder that does not exist";
    case ELOOP:
      return "a loop of symbolic links";
    case ENOTDIR:
      return "a link through something that is not a folder";
    default:
      return std::strerror(error);
  }
}

CreatePrediction refused(int error, bool new_file) {
  return {CreatePrediction::Way::kRefused,
          failure_code_for(error, FileOperation::kCreate),
          what_refuses(error, new_file),
          {}};
}

bool append_only(int parent, const char* name) {
  int fd = ::openat(parent, name, kReadFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) {
    fd = ::openat(parent, name, kReadFlags);
  }
  if (fd < 0) {
    return false;
  }
  const UniqueFd file(fd);
  int flags = 0;
  return ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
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

void PosixFolder::close(FileHandle file) {
  if (file >= 0) {
    ::close(file);
  }
}

// O_PATH opens a folder that may be searched but not listed, as cnfconv
// can run in one; cnfcheck never lists a folder.
PosixFolder::PosixFolder(const std::string& path) {
  // cnfconv cannot be started in a folder one cannot enter.
  fd_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0 || ::faccessat(fd_, ".", X_OK, AT_EACCESS) != 0) {
    problem_ = std::strerror(errno);
  }
}

PosixFolder::~PosixFolder() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

NameFacts PosixFolder::facts(std::string_view name) {
  const std::string path(name);
  NameFacts facts;
  struct stat st {};
  if (::fstatat(fd_, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) {
      facts.kind = FileKind::kUnreachable;
      facts.problem = std::strerror(errno);
    }
    return facts;
  }
  if (S_ISLNK(st.st_mode)) {
    facts.link = link_target(fd_, path.c_str());
    if (::fstatat(fd_, path.c_str(), &st, 0) != 0) {
      if (errno != ENOENT) {
        facts.kind = FileKind::kUnreachable;
        facts.problem = std::strerror(errno);
      }
      return facts;
    }
  }
  facts.kind = kind_of(st.st_mode);
  facts.size = facts.kind == FileKind::kRegular ? static_cast<std::uint64_t>(st.st_size) : 0;
  facts.id = id_of(st);
  return facts;
}

// What the system would check of a FIFO or a socket before opening it is
// asked of access(); neither is opened here, so no writer waiting for a
// reader is woken.  A device is left alone: its open is its driver's.
OpenPrediction PosixFolder::open_read(std::string_view name) {
  const std::string path(name);
  OpenPrediction outcome;
  const auto failed = [&outcome](int error) {
    outcome.way = OpenPrediction::Way::kFailed;
    outcome.failure = failure_code_for(error, FileOperation::kOpen);
    return std::move(outcome);
  };
  struct stat st {};
  if (::fstatat(fd_, path.c_str(), &st, 0) != 0) {
    return failed(errno);
  }
  outcome.id = id_of(st);
  switch (kind_of(st.st_mode)) {
    case FileKind::kDevice:
      if (::faccessat(fd_, path.c_str(), R_OK, AT_EACCESS) != 0) {
        return failed(errno);
      }
      outcome.way = OpenPrediction::Way::kUnknown;
      outcome.kind = FileKind::kDevice;
      return outcome;
    case FileKind::kFifo:
    case FileKind::kSocket:
      if (::faccessat(fd_, path.c_str(), R_OK, AT_EACCESS) != 0) {
        return failed(errno);
      }
      if (S_ISSOCK(st.st_mode)) {
        return failed(ENXIO);  // a socket cannot be opened as a file
      }
      outcome.way = OpenPrediction::Way::kWaits;
      outcome.kind = FileKind::kFifo;
      return outcome;
    default:
      break;
  }
  int fd = ::openat(fd_, path.c_str(), kReadFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) {
    fd = ::openat(fd_, path.c_str(), kReadFlags);
  }
  if (fd < 0) {
    return failed(errno);
  }
  ReadFile file(*this, fd);
  if (::fstat(fd, &st) != 0) {
    return failed(errno);
  }
  outcome.id = id_of(st);
  if (S_ISDIR(st.st_mode)) {
    return failed(EISDIR);  // cnfconv opens a folder and finds no file to read
  }
  if (!S_ISREG(st.st_mode)) {
    // Changed since it was looked at: read nothing from it.
    outcome.kind = kind_of(st.st_mode);
    outcome.way = outcome.kind == FileKind::kFifo ? OpenPrediction::Way::kWaits
                                                  : OpenPrediction::Way::kUnknown;
    return outcome;
  }
  outcome.way = OpenPrediction::Way::kOpened;
  outcome.file = std::move(file);
  return outcome;
}

// cnfconv opens the new file for writing, creating it, and cuts it only
// when it is a regular file of its own.  The system's checks for that open
// are asked of access() on the file or, for a file yet to be made, on the
// folder it would be made in.
CreatePrediction PosixFolder::predict_create(std::string_view name, const DistinctFiles& distinct) {
  using Way = CreatePrediction::Way;
  const Resolution r = resolve(fd_, name);
  if (r.error != 0) {
    return refused(r.error, false);
  }
  if (!r.exists) {
    if (::faccessat(r.parent.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
      return refused(errno, true);
    }
    // A missing BRAXEL.XLT that leads to the same place would be the new
    // file itself once it is made.
    if (!distinct.name.empty() && same_place(r, resolve(fd_, distinct.name))) {
      return {Way::kRefused,
              code::kAccessDenied,
              r.links > 0 ? "a link to the missing " + std::string(distinct.name)
                          : "where the link " + std::string(distinct.name) + " leads",
              {}};
    }
    if (r.links == 0) {
      return {Way::kCreates, code::kNone, {}, {}};
    }
    return {Way::kCreatesThroughLink, code::kNone, {}, r.target};
  }
  const FileKind kind = kind_of(r.st.st_mode);
  if (kind == FileKind::kDirectory) {
    return refused(EISDIR, false);
  }
  if (::faccessat(r.parent.get(), r.last.c_str(), W_OK, AT_EACCESS) != 0) {
    return refused(errno, false);
  }
  if (kind != FileKind::kRegular) {
    return {Way::kRefused,
            code::kNotReady,
            kind == FileKind::kFifo     ? "a FIFO, no regular file"
            : kind == FileKind::kSocket ? "a socket, no regular file"
                                        : "a device, no regular file",
            {}};
  }
  if (append_only(r.parent.get(), r.last.c_str())) {
    return refused(EPERM, false);
  }
  const FileId id = id_of(r.st);
  if (distinct.open_file != nullptr && *distinct.open_file == id) {
    return {Way::kRefused,
            code::kAccessDenied,
            "another name of " + std::string(distinct.open_name),
            {}};
  }
  struct stat other {};
  if (!distinct.name.empty() &&
      ::fstatat(fd_, std::string(distinct.name).c_str(), &other, 0) == 0 && id_of(other) == id) {
    return {
        Way::kRefused, code::kAccessDenied, "another name of " + std::string(distinct.name), {}};
  }
  return {Way::kReplaces, code::kNone, {}, {}};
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
