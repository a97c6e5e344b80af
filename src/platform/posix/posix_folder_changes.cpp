// The changes a PosixFolder makes, each relative to the descriptor of the
// folder, following no symbolic link, and made by the folder's rule: run
// by root in a folder of another user, with that user's rights
// (OwnerRights), so that nothing is made or renamed there that the
// folder's owner could not make or rename.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix/error_codes.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_folder.h"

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

constexpr std::string_view kNoRights = "the rights of the folder's owner cannot be taken";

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
// and between threads alike, each holding its own open folder.
Change PosixFolder::lock() {
  const int fd = opened();
  if (fd < 0) {
    return failed(errno);
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      return failed(errno);
    }
  }
  return {};
}

// Made with no rights for others at first: the mode and owner of `like`
// come once the file is there, the owner first, since a change of owner
// clears the set-user-ID bits.
MadeFile PosixFolder::make_file(std::string_view name, std::string_view like) {
  MadeFile made;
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
  if (const Located model = locate(access_, like); model.error == 0 && S_ISREG(model.st.st_mode)) {
    // Only root may give a file away: anyone else keeps the file as theirs.
    const bool owner_kept = ::fchown(fd, model.st.st_uid, model.st.st_gid) == 0;
    const bool mode_kept = ::fchmod(fd, model.st.st_mode & 0777U) == 0;
    (void)owner_kept;
    (void)mode_kept;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    made.id = id_of(st);
  }
  return made;
}

TransferResult PosixFolder::write_made(FileHandle file, std::span<const std::uint8_t> bytes) {
  return write_transfer(file, bytes);
}

Change PosixFolder::sync_made(FileHandle file) { return done_or(::fsync(file)); }

// The descriptor is gone whatever close() says; EINTR says nothing of the
// data.
Change PosixFolder::close_made(FileHandle file) {
  return ::close(file) == 0 || errno == EINTR ? Change{} : failed(errno);
}

// linkat() without AT_SYMLINK_FOLLOW gives the name itself a second name:
// a symbolic link stays a link to where it led.
Change PosixFolder::link(std::string_view existing, std::string_view name) {
  const OwnerRights rights(access_);
  if (Change refused = refusal(rights, access_); !refused.done()) {
    return refused;
  }
  const std::string from(existing);
  const std::string to(name);
  return done_or(::linkat(access_.fd(), from.c_str(), access_.fd(), to.c_str(), 0));
}

// A file system that cannot rename without replacing in one step (EINVAL
// for RENAME_NOREPLACE) is asked whether the name is free first.
Change PosixFolder::rename(std::string_view from, std::string_view to, bool replace) {
  const OwnerRights rights(access_);
  if (Change refused = refusal(rights, access_); !refused.done()) {
    return refused;
  }
  const std::string old_name(from);
  const std::string new_name(to);
  const int dir = access_.fd();
  if (replace) {
    return done_or(::renameat(dir, old_name.c_str(), dir, new_name.c_str()));
  }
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

// The name is looked at once more just before it goes: only the file the
// program made (or found as its own) is removed.
Change PosixFolder::remove(std::string_view name, const FileId& id) {
  const OwnerRights rights(access_);
  if (!rights.held()) {
    return {Change::Failure::kFailed, std::string(kNoRights), code::kAccessDenied};
  }
  const std::string path(name);
  struct stat st {};
  if (::fstatat(access_.fd(), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return failed(errno);
  }
  if (id_of(st) != id) {
    return failed(ESTALE);
  }
  return done_or(::unlinkat(access_.fd(), path.c_str(), 0));
}

Change PosixFolder::sync() {
  const int fd = opened();
  return fd < 0 ? failed(errno) : done_or(::fsync(fd));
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
