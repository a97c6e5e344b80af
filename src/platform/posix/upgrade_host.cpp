#include "platform/upgrade_host.h"

#include <unistd.h>

namespace cnfconv::platform {

std::vector<std::string> expand_folders(const std::vector<std::string>& names) { return names; }

bool is_terminal(Stream stream) { return ::isatty(static_cast<int>(stream)) == 1; }

}  // namespace cnfconv::platform
