#include "folder_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

namespace cnfconv::check::testing {
namespace {

namespace fs = std::filesystem;

std::string nanoseconds(const struct timespec& t) {
  return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec);
}

std::string bytes_of(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOATIME | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) {
    return "(unreadable)";
  }
  std::string bytes;
  std::array<char, 4096> buffer{};
  for (ssize_t n = 0; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

void describe(const fs::path& path, const std::string& label, std::string& out) {
  // A folder is listed before it is looked at: the listing may set its
  // access time, once (relatime); the snapshot must not see that.
  std::vector<fs::path> names;
  std::error_code not_a_folder;
  if (!fs::is_symlink(path) && fs::is_directory(path, not_a_folder)) {
    for (const auto& entry : fs::directory_iterator(path)) {
      names.push_back(entry.path().filename());
    }
    std::ranges::sort(names);
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    out += label + ": missing\n";
    return;
  }
  out += label + ": mode " + std::to_string(st.st_mode) + " owner " + std::to_string(st.st_uid) +
         " size " + std::to_string(st.st_size) + " links " + std::to_string(st.st_nlink) +
         " mtime " + nanoseconds(st.st_mtim) + " ctime " + nanoseconds(st.st_ctim);
  if (S_ISLNK(st.st_mode)) {
    out += " target " + fs::read_symlink(path).string() + "\n";
    return;
  }
  out += " atime " + nanoseconds(st.st_atim);
  if (S_ISREG(st.st_mode)) {
    out += " bytes [" + bytes_of(path) + "]";
  }
  out += "\n";
  for (const fs::path& name : names) {
    describe(path / name, label + "/" + name.string(), out);
  }
}

}  // namespace

std::string snapshot(const fs::path& folder) {
  std::string out;
  describe(folder, ".", out);
  return out;
}

}  // namespace cnfconv::check::testing
