#include "platform/linux/folder_access.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

namespace cnfconv::platform {
namespace {

// Following a name through more symbolic links than this gives ELOOP.
constexpr int kMaxLinks = 40;

constexpr std::string_view kNoLinks = "a symbolic link in a folder of another user";
constexpr std::string_view kOthersLink = "a symbolic link of another user in a shared folder";
constexpr std::string_view kThroughProc = "a symbolic link through /proc in a shared folder";
constexpr std::string_view kProcFile = "a file of /proc or /sys in a shared folder";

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

// The owner's groups, as the system's user database has them; none
// beside the folder's group for an owner it does not know.
std::vector<gid_t> groups_of(uid_t user, gid_t& primary) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return {};
  }
  primary = entry.pw_gid;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  while (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count) + 1);
  }
  groups.resize(static_cast<std::size_t>(count));
  return groups;
}

// Opens `path` in `dir` as an O_PATH descriptor, through no link of /proc.
UniqueFd open_without_magic(int dir, const char* path) {
  struct open_how how {};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_NO_MAGICLINKS;
  return UniqueFd(static_cast<int>(::syscall(SYS_openat2, dir, path, &how, sizeof how)));
}

// Whether the system refuses to follow this link, which lies in the folder
// `dir` of the given mode and owner, for this process: a link in a sticky
// folder that everyone can write is followed only by its owner, or when it
// belongs to the folder's owner.
bool protected_link(const struct stat& folder, const struct stat& link) {
  static const bool kProtected = fs_protection("protected_symlinks");
  const mode_t sticky_shared = S_ISVTX | S_IWOTH;
  return kProtected && (folder.st_mode & sticky_shared) == sticky_shared &&
         link.st_uid != static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) &&
         link.st_uid != folder.st_uid;
}

// The file the target of a link in `dir` leads to, followed by the system
// but through no link of /proc.
UniqueFd follow_owned_link(int dir, const std::string& target, std::string_view& refusal) {
  UniqueFd file = open_without_magic(dir, target.c_str());
  if (!file.ok() && errno == ELOOP) {
    const int error = errno;
    if (UniqueFd(::openat(dir, target.c_str(), O_PATH | O_CLOEXEC)).ok()) {
      refusal = kThroughProc;
    }
    errno = error;
  } else if (!file.ok() && (errno == ENOSYS || errno == EPERM)) {
    refusal = kThroughProc;  // no way to follow it safely here
  }
  if (file.ok() && in_proc(file.get())) {
    refusal = kProcFile;
  }
  return file;
}

}  // namespace

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = fd;
}

// As the system follows the path, component by component, but for a
// symbolic link that lies in a folder others than its owner can write: that
// is followed only where it belongs to the folder's owner or to the user
// (as fs.protected_symlinks has it for the last component of a path in a
// sticky folder everyone can write), so that no one who may make names
// there can point the program at a folder of their choice.
FolderAccess::FolderAccess(const std::string& path) {
  if (path.empty()) {
    error_ = ENOENT;
    return;
  }
  UniqueFd at(::open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string pending = path;
  int links = 0;
  for (;;) {
    if (pending.starts_with('/')) {
      at = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      pending.erase(0, pending.find_first_not_of('/'));
      if (pending.find_first_not_of('/') == std::string::npos) {
        pending.clear();
      }
    }
    if (!at.ok()) {
      error_ = errno;
      return;
    }
    if (pending.empty()) {
      break;
    }
    const std::size_t slash = pending.find('/');
    const std::string part = pending.substr(0, slash);
    std::string rest = slash == std::string::npos ? "" : pending.substr(slash + 1);
    rest.erase(0, rest.find_first_not_of('/'));
    struct stat st {};
    if (::fstatat(at.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      error_ = errno;
      return;
    }
    if (S_ISLNK(st.st_mode)) {
      struct stat here {};
      if (++links > kMaxLinks) {
        error_ = ELOOP;
        return;
      }
      if (::fstat(at.get(), &here) != 0) {
        error_ = errno;
        return;
      }
      if ((here.st_mode & (S_IWGRP | S_IWOTH)) != 0 && st.st_uid != here.st_uid &&
          st.st_uid != ::geteuid()) {
        error_ = EACCES;
        refusal_ = kOthersLink;
        return;
      }
      std::string target = link_target(at.get(), part.c_str());
      if (target.empty()) {
        error_ = ENOENT;
        return;
      }
      if (!rest.empty()) {
        target.append("/").append(rest);
      }
      pending = std::move(target);
      continue;
    }
    at = UniqueFd(::openat(at.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    pending = rest;
  }
  dir_ = std::move(at);
  take_rule();
}

FolderAccess::FolderAccess(int parent, std::string_view name) {
  const std::string path(name);
  dir_ = UniqueFd(::openat(parent, path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  take_rule();
}

void FolderAccess::take_rule() {
  struct stat st {};
  if (!dir_.ok() || ::fstat(dir_.get(), &st) != 0) {
    error_ = errno;
    return;
  }
  owner_ = st.st_uid;
  owner_gid_ = st.st_gid;
  const uid_t user = ::geteuid();
  const bool others_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (user == owner_ || owner_ == 0) {
    // What the user may do, the owner may too.
    trust_ = others_write ? Trust::kOwnerLinks : Trust::kOwn;
    return;
  }
  owner_groups_ = groups_of(owner_, owner_gid_);
  trust_ = user == 0 ? Trust::kAsOwner : Trust::kNoLinks;
  if (trust_ == Trust::kAsOwner && !OwnerRights(*this).held()) {
    trust_ = Trust::kNoLinks;  // the system does not let root take them here
  }
}

bool FolderAccess::owner_may(const struct stat& st, unsigned what) const {
  if (owner_ == 0) {
    return true;
  }
  unsigned bits = st.st_mode & 07U;
  if (st.st_uid == owner_) {
    bits = (st.st_mode >> 6) & 07U;
  } else if (st.st_gid == owner_gid_ || std::find(owner_groups_.begin(), owner_groups_.end(),
                                                  st.st_gid) != owner_groups_.end()) {
    bits = (st.st_mode >> 3) & 07U;
  }
  return (bits & what) == what;
}

bool FolderAccess::may_change_names() const {
  struct stat here {};
  return trust_ != Trust::kNoLinks || (::fstat(dir_.get(), &here) == 0 && owner_may(here, 3));
}

// The system keeps these rights for each thread; the C library's wrapper
// of setgroups() would set them for every thread, so the call is made
// directly.  The owner has no capabilities: while its rights are held the
// thread has none in effect either (a change of the file system's user
// clears only those of files), so that no block kept for root and no quota
// of the owner's is passed over; they are taken back before root's rights
// are.
OwnerRights::OwnerRights(const FolderAccess& folder) {
  if (folder.trust_ != Trust::kAsOwner) {
    return;
  }
  held_ = false;
  const int count = ::getgroups(0, nullptr);
  groups_.resize(static_cast<std::size_t>(std::max(count, 0)));
  if (count < 0 || ::getgroups(count, groups_.data()) != count) {
    return;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  if (::syscall(SYS_capget, &header, capabilities_.data()) != 0) {
    return;
  }
  gid_ = static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1)));
  const auto& groups = folder.owner_groups_;
  if (::syscall(SYS_setgroups, groups.size(), groups.data()) != 0) {
    return;
  }
  taken_ = true;
  (void)::setfsgid(folder.owner_gid_);
  (void)::setfsuid(folder.owner_);
  auto none = capabilities_;
  for (auto& set : none) {
    set.effective = 0;
  }
  held_ = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == folder.owner_ &&
          static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1))) == folder.owner_gid_ &&
          ::syscall(SYS_capset, &header, none.data()) == 0;
}

OwnerRights::~OwnerRights() {
  if (taken_) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    (void)::syscall(SYS_capset, &header, capabilities_.data());
    (void)::setfsuid(0);
    (void)::setfsgid(gid_);
    (void)::syscall(SYS_setgroups, groups_.size(), groups_.data());
  }
}

Located locate(const FolderAccess& folder, std::string_view name) {
  Located out;
  const std::string path(name);
  UniqueFd own(::openat(folder.fd(), path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!own.ok() || ::fstat(own.get(), &out.st) != 0) {
    out.error = errno;
    return out;
  }
  if (!S_ISLNK(out.st.st_mode)) {
    out.file = std::move(own);
    return out;
  }
  out.link = true;
  out.target = link_target(own.get(), "");
  const uid_t link_owner = out.st.st_uid;
  out.st = {};
  if (folder.trust() == Trust::kOwn) {
    // As the system follows it; a link of /proc on the way is noted.
    out.file = open_without_magic(folder.fd(), path.c_str());
    if (!out.file.ok() && (errno == ELOOP || errno == ENOSYS)) {
      const int error = errno;
      out.file = UniqueFd(::openat(folder.fd(), path.c_str(), O_PATH | O_CLOEXEC));
      // Without the links of /proc the name was a loop; with them it is
      // none, whatever it then leads to.
      out.through_proc = error == ELOOP && (out.file.ok() || errno != ELOOP);
    }
  } else if (folder.trust() == Trust::kNoLinks) {
    out.refusal = kNoLinks;
  } else if (link_owner != folder.owner()) {
    out.refusal = kOthersLink;
  } else {
    out.file = follow_owned_link(folder.fd(), out.target, out.refusal);
  }
  if (!out.refusal.empty()) {
    out.file.reset();
    out.error = EACCES;
  } else if (!out.file.ok() || ::fstat(out.file.get(), &out.st) != 0) {
    out.error = errno;
    out.file.reset();
  }
  return out;
}

int read_refusal(const FolderAccess& folder, const Located& located) {
  if (S_ISDIR(located.st.st_mode)) {
    return EISDIR;
  }
  return folder.trust() == Trust::kNoLinks && !folder.owner_may(located.st, 4) ? EACCES : 0;
}

std::string fd_path(int fd) {
  std::array<char, 32> path{};
  (void)std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
  return path.data();
}

int reopen(const Located& located, int flags) {
  const int fd = ::open(fd_path(located.file.get()).c_str(), flags | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
    errno = EACCES;  // without /proc the very file cannot be opened again
  }
  return fd;
}

Walked walk(int folder, std::string_view name) {
  Walked w;
  UniqueFd at(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  std::string pending(name);
  if (pending.empty()) {
    w.error = ENOENT;
    return w;
  }
  for (;;) {
    if (pending.starts_with('/')) {
      at = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      pending.erase(0, pending.find_first_not_of('/'));
      if (pending.empty()) {
        w.error = EISDIR;  // the root folder itself
        return w;
      }
    }
    const std::size_t slash = pending.find('/');
    const std::string part = pending.substr(0, slash);
    std::string rest = slash == std::string::npos ? "" : pending.substr(slash + 1);
    rest.erase(0, rest.find_first_not_of('/'));
    const bool last = rest.empty();
    const bool folder_wanted = slash != std::string::npos;  // a slash behind it
    struct stat st {};
    if (::fstatat(at.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      w.error = errno;
      if (errno == ENOENT && last) {
        w.error = folder_wanted ? EISDIR : 0;
        w.parent = std::move(at);
        w.last = part;
      }
      return w;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++w.links > kMaxLinks) {
        w.error = ELOOP;
        return w;
      }
      if (struct stat here{}; ::fstat(at.get(), &here) == 0 && protected_link(here, st)) {
        w.error = EACCES;
        return w;
      }
      w.through_proc = w.through_proc || in_proc(at.get());
      std::string target = link_target(at.get(), part.c_str());
      if (target.empty()) {
        w.error = ENOENT;
        return w;
      }
      if (last) {
        w.target = target;  // the name the create makes, as its link gives it
      }
      pending = target;
      if (folder_wanted) {
        pending.append("/").append(rest);
      }
      continue;
    }
    if (last) {
      if (folder_wanted && !S_ISDIR(st.st_mode)) {
        w.error = ENOTDIR;
        return w;
      }
      w.exists = true;
      w.st = st;
      w.parent = std::move(at);
      w.last = part;
      return w;
    }
    UniqueFd next(::openat(at.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.ok()) {
      w.error = errno;
      return w;
    }
    at = std::move(next);
    pending = rest;
  }
}

bool same_place(const Walked& a, const Walked& b) {
  struct stat pa {};
  struct stat pb {};
  return a.error == 0 && b.error == 0 && !a.exists && !b.exists && a.last == b.last &&
         ::fstat(a.parent.get(), &pa) == 0 && ::fstat(b.parent.get(), &pb) == 0 &&
         id_of(pa) == id_of(pb);
}

// SEEK_DATA finds the next byte that is not in a hole; past the last data
// (ENXIO) the rest of the file is one.  A file system that knows of no
// holes has the data go on where the file is now.
std::uint64_t skip_hole(int fd) {
  const off_t here = ::lseek(fd, 0, SEEK_CUR);
  if (here < 0) {
    return 0;
  }
  off_t data = ::lseek(fd, here, SEEK_DATA);
  if (data < 0 && errno == ENXIO) {
    data = ::lseek(fd, 0, SEEK_END);
  }
  if (data <= here) {
    (void)::lseek(fd, here, SEEK_SET);
    return 0;
  }
  return static_cast<std::uint64_t>(data - here);
}

FileId id_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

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

bool in_proc(int fd) {
  struct statfs fs {};
  return ::fstatfs(fd, &fs) == 0 && (fs.f_type == PROC_SUPER_MAGIC ||
                                     fs.f_type == static_cast<decltype(fs.f_type)>(SYSFS_MAGIC));
}

bool fs_protection(const char* name) {
  const std::string path = std::string("/proc/sys/fs/") + name;
  std::FILE* setting = std::fopen(path.c_str(), "re");
  int value = 0;
  if (setting != nullptr) {
    if (std::fscanf(setting, "%d", &value) != 1) {
      value = 0;
    }
    (void)std::fclose(setting);
  }
  return value != 0;
}

}  // namespace cnfconv::platform
