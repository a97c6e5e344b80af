#include "platform/upgrade_host.h"

#include <windows.h>

#include <algorithm>

namespace cnfconv::platform {
namespace {

// The folders the pattern's last part matches, with the part before it.
std::vector<std::string> matches(const std::string& pattern) {
  const std::size_t cut = pattern.find_last_of("\\/:");
  const std::string lead = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
  std::vector<std::string> found;
  WIN32_FIND_DATAA entry{};
  const HANDLE search = ::FindFirstFileA(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    return found;
  }
  do {
    const std::string name = entry.cFileName;
    if (name != "." && name != ".." && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      found.push_back(lead + name);
    }
  } while (::FindNextFileA(search, &entry) != 0);
  ::FindClose(search);
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

// A file's size has no limit of the process's here, and open handles are
// limited by memory alone.
void prepare_upgrade_process() {}

std::size_t open_files_limit() { return 16384; }

std::vector<std::string> expand_folders(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& name : names) {
    std::vector<std::string> found;
    if (name.find_first_of("*?") != std::string::npos) {
      found = matches(name);
    }
    if (found.empty()) {
      out.push_back(name);
    } else {
      out.insert(out.end(), found.begin(), found.end());
    }
  }
  return out;
}

bool is_terminal(Stream stream) {
  DWORD mode = 0;
  const HANDLE handle =
      ::GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  return ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace cnfconv::platform
