#include "scratch.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace cnfconv::check::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = CNFCONV_SAMPLES_DIR;

// Takes back chattr +a and +i, which keep even root from removing a file.
void changeable_again(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
      (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) {
    flags &= ~(FS_APPEND_FL | FS_IMMUTABLE_FL);
    (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  ::close(fd);
}

void writable_again(const fs::path& path) {
  std::error_code ignored;
  if (fs::is_symlink(path)) {
    return;
  }
  changeable_again(path);
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  if (fs::is_directory(path, ignored)) {
    for (const auto& entry : fs::directory_iterator(path, ignored)) {
      writable_again(entry.path());
    }
  }
}

}  // namespace

Scratch::Scratch() {
  std::string pattern = (fs::temp_directory_path() / "cnfcheck-case.XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) {
    path_ = pattern;
    // Others may pass through, so that a case can run as another user.
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  }
}

Scratch::~Scratch() {
  std::error_code ignored;
  writable_again(path_);
  fs::remove_all(path_, ignored);
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, const std::string& bytes, unsigned mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  fs::permissions(path, static_cast<fs::perms>(mode));
}

bool become_nobody() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

std::string root_only_text(std::size_t size) {
  std::string text;
  while (text.size() < size) {
    text.append(kRootOnly).append("-").append(std::to_string(text.size())).append(";");
  }
  return text.substr(0, size);
}

void Layout::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(folder_ / name, std::ios::binary) << bytes;
}

void Layout::sample(const std::string& sample) const {
  for (const auto& entry : fs::directory_iterator(kSamples / sample)) {
    if (entry.path().filename().string().starts_with("BRAXEL.")) {
      fs::copy_file(entry.path(), folder_ / entry.path().filename());
    }
  }
}

void Layout::symlink(const std::string& target, const std::string& name) const {
  fs::create_symlink(target, folder_ / name);
}

void Layout::hard_link(const std::string& existing, const std::string& name) const {
  fs::create_hard_link(folder_ / existing, folder_ / name);
}

void Layout::fifo(const std::string& name) const { ::mkfifo((folder_ / name).c_str(), 0644); }

// A socket left behind by a server that has ended.
void Layout::socket(const std::string& name) const {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const std::string path = (folder_ / name).string();
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  (void)::bind(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address);
  ::close(fd);
}

void Layout::folder(const std::string& name) const { fs::create_directory(folder_ / name); }

void Layout::mode(const std::string& name, unsigned mode) const {
  ::chmod((folder_ / name).c_str(), mode);
}

void Layout::remove(const std::string& name) const { fs::remove(folder_ / name); }

void Layout::own(uid_t user) const {
  (void)::lchown(folder_.c_str(), user, user);
  for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
    (void)::lchown(entry.path().c_str(), user, user);
  }
}

std::string old_record(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 7 + 3) % 251);
  }
  if (size >= 1368) {
    bytes.replace(1363, 5,
                  std::string("\x03"
                              "2.3\xEE",
                              5));
  }
  if (size >= 2048) {
    bytes.replace(2043, 5,
                  std::string("\x03"
                              "3.1\xEE",
                              5));
  }
  return bytes;
}

}  // namespace cnfconv::check::testing
