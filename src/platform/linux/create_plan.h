#pragma once

#include <string_view>

#include "conversion/folder.h"
#include "platform/linux/folder_access.h"

namespace cnfconv::platform {

// How a create of the new file goes, decided before anything is made or
// cut: whether it replaces an existing file, makes a new one and where, or
// is refused, and why.  What the system's permissions then allow is left
// to the create itself, or to the prediction of it.
struct CreatePlan {
  CreatePrediction prediction;
  Located existing;  // for kReplaces: the file to cut and write
  Walked made_at;    // for kCreates and kCreatesThroughLink: where to make it
  // The name was followed through a link of /proc, as /dev/stdout is: what
  // it leads to is the planning process's own.
  bool through_proc = false;
};

// `distinct` names the files the new one must not be another name of: the
// old file the run holds open, and the table it opens later by name.
CreatePlan plan_create(const FolderAccess& folder, std::string_view name,
                       const DistinctFiles& distinct);

// A create refused with the error number, in a few words; `as_owner`
// when the run acts with the rights of the folder's owner.
CreatePrediction refused_create(int error, bool new_file, bool as_owner = false);

}  // namespace cnfconv::platform
