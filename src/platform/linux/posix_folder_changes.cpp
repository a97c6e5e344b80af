// The changes a PosixFolder makes, each relative to the descriptor of the
// folder, following no symbolic link, and made by the folder's rule: run
// by root in a folder of another user, with that user's rights
// (OwnerRights), so that nothing is made or renamed there that the
// folder's owner could not make or rename.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/linux/error_codes.h"
#include "platform/linux/folder_checks.h"
#include "platform/linux/posix_folder.h"

namespace cnfconv::platform {
namespace {

Change failed(int error, FileOperation operation = FileOperation::kWrite) {
  const FailureCode code = failure_code_for(error, operation);
  switch (error) {
    case EEXIST:
      return {Change::Failure::kExists, std::strerror(error), code};
    // What link() gives where a file system has no hard links: FAT and
    // many SMB shares refuse it so (EPERM); others do not know the call.
    case EPERM:
    case EOPNOTSUPP:
    case ENOSYS:
    case EMLINK:
      return {Change::Failure::kNoHardLinks, std::strerror(error), code};
    default:
      return {Change::Failure::kFailed, std::strerror(error), code};
  }
}

Change done_or(int result) { return result == 0 ? Change{} : failed(errno); }

// ESTALE: the name stands for another file by now.
Change not_still(int error) {
  return error == ESTALE
             ? Change{Change::Failure::kChanged, std::strerror(error), code::kAccessDenied}
             : failed(error);
}

constexpr std::string_view kNoRights = "the rights of the folder's owner cannot be taken";

// The longest pause between two tries of a lock held by another process.
constexpr std::chrono::milliseconds kLongestPause{100};

// Whether the system refuses hard links to files the linking user neither
// owns nor may read and write (fs.protected_hardlinks).
bool protects_hardlinks() {
  static const bool kProtected = fs_protection("protected_hardlinks");
  return kProtected;
}

// Why a change of names may not be made with these rights by the
// folder's rule; a Change that is done when it may.
Change refusal(const OwnerRights& rights, const FolderAccess& access,
               FileOperation operation = FileOperation::kWrite) {
  if (!rights.held()) {
    return {Change::Failure::kFailed, std::string(kNoRights), code::kAccessDenied};
  }
  return access.may_change_names() ? Change{} : failed(EACCES, operation);
}

class PosixListing final : public FolderListing {
 public:
  explicit PosixListing(DIR* dir) : dir_(dir) {}
  PosixListing(const PosixListing&) = delete;
  PosixListing& operator=(const PosixListing&) = delete;
  ~PosixListing() override { ::closedir(dir_); }

  std::optional<ListedName> next() override {
    while (const dirent* entry = ::readdir(dir_)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      bool folder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat st {};
        folder = ::fstatat(::dirfd(dir_), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISDIR(st.st_mode);
      }
      return ListedName{std::string(name), folder};
    }
    return std::nullopt;
  }

 private:
  DIR* dir_;
};

}  // namespace

int PosixFolder::opened() {
  if (!opened_.ok()) {
    const OwnerRights rights(access_);
    opened_ = UniqueFd(::openat(access_.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  return opened_.get();
}

// flock() locks of the same folder exclude each other between processes
// and between threads alike, each holding its own open folder.  Anyone
// who may read the folder can hold one, so the wait has an end.
Change PosixFolder::lock(std::chrono::milliseconds wait) {
  const int fd = opened();
  if (fd < 0) {
    return failed(errno);
  }
  const auto until = std::chrono::steady_clock::now() + wait;
  for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, kLongestPause)) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      return {};
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return failed(errno);
    }
    const auto now = std::chrono::steady_clock::now();
    if (errno == EWOULDBLOCK && now >= until) {
      return {Change::Failure::kBusy, std::strerror(EWOULDBLOCK), code::kAccessDenied};
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
  }
}

// Made with no rights for others at first, as the folder's owner where
// the rule asks for it; then the mode of `like`, and its owner, which
// only root may give a file away to (anyone else keeps the file as
// theirs).  The owner comes last, as root, since the owner's rights hold
// no right to give a file away.
MadeFile PosixFolder::make_file(std::string_view name, const ReadFile& like) {
  MadeFile made;
  struct stat model {};
  const bool modelled =
      like.is_open() && ::fstat(like.handle(), &model) == 0 && S_ISREG(model.st_mode);
  {
    const OwnerRights rights(access_);
    if (Change refused = refusal(rights, access_, FileOperation::kCreate); !refused.done()) {
      made.change = std::move(refused);
      return made;
    }
    const std::string path(name);
    const int fd = ::openat(access_.fd(), path.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
      made.change = failed(errno, FileOperation::kCreate);
      return made;
    }
    made.handle = fd;
    if (modelled) {
      (void)::fchmod(fd, model.st_mode & 0777U);
    }
  }
  // Anyone but root keeps the file as theirs.
  const bool given_away = modelled && ::fchown(made.handle, model.st_uid, model.st_gid) == 0;
  (void)given_away;
  struct stat st {};
  if (::fstat(made.handle, &st) == 0) {
    made.id = id_of(st);
  }
  if (!any_fd_.ok() && opened() < 0) {
    any_fd_ = UniqueFd(::fcntl(made.handle, F_DUPFD_CLOEXEC, 0));
  }
  return made;
}

// With the owner's rights, so that the blocks the file system keeps for
// root and the owner's quota are kept to as the owner's own run would.
TransferResult PosixFolder::write_made(FileHandle file, std::span<const std::uint8_t> bytes) {
  const OwnerRights rights(access_);
  return write_transfer(file, bytes);
}

Change PosixFolder::sync_made(FileHandle file) { return done_or(::fsync(file)); }

// The descriptor is gone whatever close() says; EINTR says nothing of the
// data.
Change PosixFolder::close_made(FileHandle file) {
  return ::close(file) == 0 || errno == EINTR ? Change{} : failed(errno);
}

// Whether `file` still stands for the file it names, as the folder's
// rule follows it, or the name itself (`own`): 0, ESTALE when it stands
// for another file by now, or the error of looking.
int PosixFolder::still(const Named& file, bool own) const {
  if (own) {
    struct stat st {};
    const std::string path(file.name);
    if (::fstatat(access_.fd(), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? ESTALE : errno;
    }
    return id_of(st) == file.id ? 0 : ESTALE;
  }
  const Located found = locate(access_, file.name);
  if (found.error != 0) {
    return found.error == ENOENT || !found.refusal.empty() ? ESTALE : found.error;
  }
  return id_of(found.st) == file.id ? 0 : ESTALE;
}

// The second name is given to the very file that was looked at, through
// its descriptor, where it is no symbolic link; a link itself gets it by
// its name, and stays a link to where it led.  The system's protection of
// hard links (fs.protected_hardlinks) refuses with EPERM too: that is no
// file system without hard links.
Change PosixFolder::link(const Named& existing, std::string_view name) {
  const OwnerRights rights(access_);
  if (Change refused = refusal(rights, access_); !refused.done()) {
    return refused;
  }
  const std::string from(existing.name);
  const std::string to(name);
  if (const int error = still(existing, false); error != 0) {
    return not_still(error);
  }
  const UniqueFd own(::openat(access_.fd(), from.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!own.ok() || ::fstat(own.get(), &st) != 0) {
    return failed(errno);
  }
  int result = -1;
  if (!S_ISLNK(st.st_mode) && id_of(st) == existing.id) {
    result =
        ::linkat(AT_FDCWD, fd_path(own.get()).c_str(), access_.fd(), to.c_str(), AT_SYMLINK_FOLLOW);
    if (result != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
      result = ::linkat(access_.fd(), from.c_str(), access_.fd(), to.c_str(), 0);
    }
  } else if (S_ISLNK(st.st_mode)) {
    result = ::linkat(access_.fd(), from.c_str(), access_.fd(), to.c_str(), 0);
  } else {
    return not_still(ESTALE);
  }
  if (result == 0) {
    return {};
  }
  const int error = errno;
  if (error == EPERM && protects_hardlinks() &&
      st.st_uid != static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)))) {
    return {Change::Failure::kFailed, std::strerror(error), code::kAccessDenied};
  }
  return failed(error);
}

// A file system that cannot rename without replacing in one step (EINVAL
// for RENAME_NOREPLACE) is asked whether the name is free first.
Change PosixFolder::rename(const Named& from, std::string_view to) {
  const OwnerRights rights(access_);
  if (Change refused = refusal(rights, access_); !refused.done()) {
    return refused;
  }
  if (const int error = still(from, true); error != 0) {
    return not_still(error);
  }
  const std::string old_name(from.name);
  const std::string new_name(to);
  const int dir = access_.fd();
  if (::renameat2(dir, old_name.c_str(), dir, new_name.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  if (errno != EINVAL) {
    return failed(errno);
  }
  struct stat st {};
  if (::fstatat(dir, new_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return failed(EEXIST);
  }
  return done_or(::renameat(dir, old_name.c_str(), dir, new_name.c_str()));
}

// Each name is looked at once more just before the rename: the file the
// program made goes over the file that was read, and nothing put there
// since.
Change PosixFolder::replace(const Named& from, const Named& to) {
  const OwnerRights rights(access_);
  if (Change refused = refusal(rights, access_); !refused.done()) {
    return refused;
  }
  // Either may be a symbolic link, which goes with its name.
  int error = still(from, false);
  if (error == 0) {
    error = still(to, false);
  }
  if (error != 0) {
    return not_still(error);
  }
  const std::string old_name(from.name);
  const std::string new_name(to.name);
  return done_or(::renameat(access_.fd(), old_name.c_str(), access_.fd(), new_name.c_str()));
}

// The name is looked at once more just before it goes: only the file the
// program made (or found as its own) is removed.
Change PosixFolder::remove(const Named& name) {
  const OwnerRights rights(access_);
  if (!rights.held()) {
    return {Change::Failure::kFailed, std::string(kNoRights), code::kAccessDenied};
  }
  if (const int error = still(name, true); error != 0) {
    return not_still(error);
  }
  const std::string path(name.name);
  return done_or(::unlinkat(access_.fd(), path.c_str(), 0));
}

Change PosixFolder::sync() {
  const int fd = opened();
  return fd < 0 ? failed(errno) : done_or(::fsync(fd));
}

// The file systems whose syncfs() puts every name and every byte on the
// medium, and says when it could not: elsewhere (FAT, FUSE, network
// shares) each file and folder is synced on its own.
std::optional<std::uint64_t> PosixFolder::file_system() {
  static constexpr auto kOneStep = std::to_array<std::uint64_t>(
      {0xEF53 /* ext2, ext3, ext4 */, 0x58465342 /* XFS */, 0x9123683E /* Btrfs */,
       0xF2F52010 /* F2FS */, 0x01021994 /* tmpfs */});
  struct statfs fs {};
  struct stat st {};
  if (::fstatfs(access_.fd(), &fs) != 0 || ::fstat(access_.fd(), &st) != 0 ||
      std::find(kOneStep.begin(), kOneStep.end(), static_cast<std::uint64_t>(fs.f_type)) ==
          kOneStep.end()) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_dev);
}

// Through the folder, or a file made in it where the folder cannot be
// opened for reading (a folder of mode 733).
Change PosixFolder::sync_file_system() {
  int fd = opened();
  if (fd < 0) {
    fd = any_fd_.get();
  }
  return fd < 0 ? failed(EBADF) : done_or(::syncfs(fd));
}

// The foresight of each change: the checks the system makes of it, with
// the same rights, in the order the change itself would meet them, and
// the same Change it would give.

// File systems that give a file one name only: FAT and exFAT, and the
// FUSE file systems that mount them.
bool PosixFolder::one_name_only() const {
  static constexpr auto kOneName = std::to_array<std::uint64_t>(
      {0x4d44 /* FAT */, 0x2011BAB0 /* exFAT */, 0x65735546 /* FUSE */});
  struct statfs fs {};
  return ::fstatfs(access_.fd(), &fs) == 0 &&
         std::find(kOneName.begin(), kOneName.end(), static_cast<std::uint64_t>(fs.f_type)) !=
             kOneName.end();
}

// Whether the name is taken; an error of looking is 0 here, met later.
bool taken(int dir, std::string_view name) {
  struct stat st {};
  const std::string path(name);
  return ::fstatat(dir, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

Change PosixFolder::foresee_make(std::string_view name) {
  const OwnerRights rights(access_);
  if (Change refused = refusal(rights, access_, FileOperation::kCreate); !refused.done()) {
    return refused;
  }
  (void)name;  // a dry run has judged what stands there, and would have removed it
  const int error = create_refusal(access_.fd());
  return error == 0 ? Change{} : failed(error, FileOperation::kCreate);
}

Change PosixFolder::foresee_link(const Named& existing, std::string_view name) {
  const OwnerRights rights(access_);
  if (Change refused = refusal(rights, access_); !refused.done()) {
    return refused;
  }
  if (const int error = still(existing, false); error != 0) {
    return not_still(error);
  }
  const std::string from(existing.name);
  const UniqueFd own(::openat(access_.fd(), from.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!own.ok() || ::fstat(own.get(), &st) != 0) {
    return failed(errno);
  }
  if (taken(access_.fd(), name)) {
    return failed(EEXIST);
  }
  if (const int error = create_refusal(access_.fd()); error != 0) {
    return failed(error);
  }
  if (one_name_only()) {
    return failed(EPERM);
  }
  // As the system's protection of hard links judges the file: its owner
  // and root may link it; anyone else a plain file they may read and write.
  const auto user = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
  const bool others = st.st_uid != user && user != 0;
  const bool plain = S_ISREG(st.st_mode) && (st.st_mode & S_ISUID) == 0 &&
                     (st.st_mode & (S_ISGID | S_IXGRP)) != (S_ISGID | S_IXGRP);
  if (protects_hardlinks() && others && (!plain || access_error(own.get(), R_OK | W_OK) != 0)) {
    return {Change::Failure::kFailed, std::strerror(EPERM), code::kAccessDenied};
  }
  if ((attributes(own.get()) & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0) {
    return failed(EPERM);
  }
  return {};
}

// What taking the name away gives (`file`: the name itself): 0 when
// nothing refuses.
int PosixFolder::take_away_refusal(std::string_view file) const {
  const std::string name(file);
  const UniqueFd own(::openat(access_.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!own.ok()) {
    return errno;
  }
  if (const int error = names_refusal(access_.fd()); error != 0) {
    return error;
  }
  return unlink_refusal(access_.fd(), own.get());
}

// A `from` that is there (not one a dry run would have made) leaves its
// name as it goes.
Change PosixFolder::foresee_rename(const Named& from, std::string_view to) {
  const OwnerRights rights(access_);
  if (Change refused = refusal(rights, access_); !refused.done()) {
    return refused;
  }
  if (taken(access_.fd(), to)) {
    return failed(EEXIST);
  }
  int error = names_refusal(access_.fd());
  if (error == 0 && still(from, true) == 0) {
    error = take_away_refusal(from.name);
  }
  return error == 0 ? Change{} : failed(error);
}

// The name `to` itself is what the rename takes away, and `from`'s.
Change PosixFolder::foresee_replace(const Named& from, const Named& to) {
  const OwnerRights rights(access_);
  if (Change refused = refusal(rights, access_); !refused.done()) {
    return refused;
  }
  if (const int error = still(to, false); error != 0) {
    return not_still(error);
  }
  int error = take_away_refusal(to.name);
  if (error == 0 && still(from, false) == 0) {
    error = take_away_refusal(from.name);
  }
  return error == 0 ? Change{} : failed(error);
}

Change PosixFolder::foresee_remove(const Named& name) {
  const OwnerRights rights(access_);
  if (!rights.held()) {
    return {Change::Failure::kFailed, std::string(kNoRights), code::kAccessDenied};
  }
  if (const int error = still(name, true); error != 0) {
    return not_still(error);
  }
  const int error = take_away_refusal(name.name);
  return error == 0 ? Change{} : failed(error);
}

Change PosixFolder::foresee_sync() {
  const int fd = opened();
  return fd < 0 ? failed(errno) : Change{};
}

std::unique_ptr<FolderListing> PosixFolder::list() {
  const OwnerRights rights(access_);
  const int fd = ::openat(access_.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
  if (dir == nullptr) {
    if (fd >= 0) {
      ::close(fd);
    }
    return nullptr;
  }
  return std::make_unique<PosixListing>(dir);
}

std::unique_ptr<Folder> PosixFolder::subfolder(std::string_view name) {
  return std::make_unique<PosixFolder>(access_.fd(), name);
}

}  // namespace cnfconv::platform
