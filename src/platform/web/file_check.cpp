#include "platform/web/file_check.h"

#include "check/folder_check.h"
#include "check/text_output.h"

namespace cnfconv::platform {

// The page names no folder, and shows UTF-8.
std::string check_text(MemoryFolder& folder) {
  return check::text_report(check::check_folder(folder), false, true);
}

}  // namespace cnfconv::platform
