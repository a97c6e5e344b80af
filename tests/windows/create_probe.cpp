// The two sides of the create of NEW.CNF on Windows, one at a time, for
// create_rule.py: what cnfcheck.exe foresees of it, and what cnfconv.exe's
// create then does, each as the program does it (BRAXEL.CNF open, and
// BRAXEL.XLT the file opened later by name).
//
//   create_probe predict FOLDER   the prediction: WAY FAILURE REASON
//   create_probe create           the create in the current folder: FAILURE
//
// FAILURE is the failure code, 0 for none.

#if defined(_WIN32)

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "conversion/folder.h"
#include "platform/windows/folder_owner.h"
#include "platform/windows/win_files.h"

namespace {

using cnfconv::CreatePrediction;

const char* way_name(CreatePrediction::Way way) {
  switch (way) {
    case CreatePrediction::Way::kCreates:
      return "creates";
    case CreatePrediction::Way::kCreatesThroughLink:
      return "creates_through_link";
    case CreatePrediction::Way::kReplaces:
      return "replaces";
    case CreatePrediction::Way::kRefused:
      return "refused";
    case CreatePrediction::Way::kUnknown:
      break;
  }
  return "unknown";
}

int predict(const std::string& folder_path) {
  const auto folder = cnfconv::open_folder(folder_path);
  if (!folder->problem().empty()) {
    std::fprintf(stderr, "create_probe: %s: %s\n", folder_path.c_str(), folder->problem().c_str());
    return 2;
  }
  const cnfconv::OpenPrediction old = folder->foresee_open("BRAXEL.CNF");
  const bool open = old.way == cnfconv::OpenPrediction::Way::kOpened;
  const cnfconv::DistinctFiles distinct{open ? &old.id : nullptr,
                                        open ? std::string_view("BRAXEL.CNF") : std::string_view(),
                                        "BRAXEL.XLT"};
  const CreatePrediction told = folder->predict_create("NEW.CNF", distinct);
  std::printf("%s %d %s\n", way_name(told.way), int{told.failure}, told.reason.c_str());
  return 0;
}

int create() {
  cnfconv::platform::WinFileSystem files(cnfconv::platform::owned_by_another(""));
  const cnfconv::OpenResult old = files.open_read("BRAXEL.CNF");
  const cnfconv::OpenResult made =
      files.create("NEW.CNF", cnfconv::DistinctFrom{old.handle, "BRAXEL.XLT"});
  (void)files.close(made.handle);
  (void)files.close(old.handle);
  std::printf("%d\n", int{made.failure});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "predict" && argc == 3) {
    return predict(argv[2]);
  }
  if (mode == "create" && argc == 2) {
    return create();
  }
  std::fputs("usage: create_probe predict FOLDER | create_probe create\n", stderr);
  return 2;
}

#endif  // _WIN32
