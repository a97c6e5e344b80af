#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/folder.h"

namespace cnfconv::platform {

// The identity of a file, from what the system tells of an open handle.
FileId id_of(const BY_HANDLE_FILE_INFORMATION& info);

// What a name leads to, through any links, found by opening it for no
// access: nothing of the file is read or locked, and a folder opens too.
struct Looked {
  DWORD error = ERROR_SUCCESS;
  FileKind kind = FileKind::kMissing;
  FileId id;
  std::uint64_t size = 0;
  DWORD attributes = 0;
};
Looked look(const std::string& path);

// Whether a look found nothing of that name.
bool means_missing(DWORD error);

// The system's text for the error.
std::string message_of(DWORD error);

// Why a name of a folder of another user is not followed.
inline constexpr std::string_view kOthersLink = "a link in a folder of another user";

// A folder, whose names are looked up by its path.
struct NamedFolder {
  std::string_view prefix;  // the folder's path with a separator behind it; empty for the current
  // The folder belongs to another user: no link among its names is
  // followed (folder_owner.h).
  bool others = false;
};

// Whether the name is a link in a folder of another user, which is never
// followed.
bool refused_link(const NamedFolder& folder, const std::string& path);

// How a create of the new file goes, decided before anything is made or
// cut: whether it replaces an existing file, makes a new one, or is
// refused, and why.  What the system's permissions then allow is left to
// the create itself, or to the prediction of it.
struct CreatePlan {
  CreatePrediction prediction;
  Looked existing;  // for kReplaces: the file to cut, as looked at
};

// The create refused with the error, in a few words.
CreatePrediction refused_create(DWORD error, std::string reason);

// `distinct` names the files the new one must not be another name of: the
// old file the run holds open, and the table it opens later by name.
CreatePlan plan_create(const NamedFolder& folder, std::string_view name,
                       const DistinctFiles& distinct);

}  // namespace cnfconv::platform
