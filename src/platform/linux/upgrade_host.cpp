#include "platform/upgrade_host.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

namespace cnfconv::platform {

void prepare_upgrade_process() {
  (void)std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &files);
  }
}

std::size_t open_files_limit() {
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) {
    return 1024;
  }
  return files.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<std::size_t>(files.rlim_cur);
}

std::vector<std::string> expand_folders(const std::vector<std::string>& names) { return names; }

bool is_terminal(Stream stream) { return ::isatty(static_cast<int>(stream)) == 1; }

}  // namespace cnfconv::platform
