#include "platform/linux/folder_checks.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/linux/folder_access.h"

namespace cnfconv::platform {

int access_error(int fd, int mode) {
  return ::faccessat(AT_FDCWD, fd_path(fd).c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

namespace {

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

}  // namespace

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

int create_refusal(int parent) {
  if (::faccessat(parent, ".", X_OK, AT_EACCESS) != 0) {
    return errno;
  }
  if (read_only(parent) != ReadOnly::kNo) {
    return EROFS;
  }
  return ::faccessat(parent, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int names_refusal(int folder) {
  if (const int error = create_refusal(folder); error != 0) {
    return error;
  }
  return (attributes(folder) & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0 ? EPERM : 0;
}

int unlink_refusal(int folder, int file) {
  struct stat here {};
  struct stat st {};
  if (::fstat(folder, &here) != 0 || ::fstat(file, &st) != 0) {
    return errno;
  }
  const auto user = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
  if ((here.st_mode & S_ISVTX) != 0 && user != 0 && st.st_uid != user && here.st_uid != user) {
    return EPERM;
  }
  return (attributes(file) & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0 ? EPERM : 0;
}

}  // namespace cnfconv::platform
