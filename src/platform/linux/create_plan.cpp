#include "platform/linux/create_plan.h"

#include <sys/fsuid.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/linux/error_codes.h"

namespace cnfconv::platform {
namespace {

using Way = CreatePrediction::Way;

std::string what_refuses(int error, bool new_file, bool as_owner) {
  switch (error) {
    case EACCES:
      if (as_owner) {
        return new_file ? "the folder is not writable for its owner"
                        : "not writable for the folder's owner";
      }
      return new_file ? "the folder is not writable for you" : "read-only for you";
    case EROFS:
      return "on a read-only file system";
    case EISDIR:
      return "a folder";
    case EPERM:
      return "immutable or append-only";
    case ETXTBSY:
      return "a program that is running";
    case ENOENT:
      return "a symbolic link into a folder that does not exist";
    case ELOOP:
      return "a loop of symbolic links";
    case ENOTDIR:
      return "a link through something that is not a folder";
    default:
      return std::strerror(error);
  }
}

CreatePrediction refused_as(FailureCode failure, std::string reason) {
  return {Way::kRefused, failure, std::move(reason), {}};
}

std::string kind_refusal(FileKind kind) {
  switch (kind) {
    case FileKind::kFifo:
      return "a FIFO, no regular file";
    case FileKind::kSocket:
      return "a socket, no regular file";
    default:
      return "a device, no regular file";
  }
}

// In a sticky folder anyone may have put the file there, as a second name
// of a file of theirs: a file of someone other than the folder's owner,
// the old record's owner and the user who runs the program is not written
// with the record's bytes.
bool others_file_in_sticky(const FolderAccess& folder, const struct stat& file,
                           const DistinctFiles& distinct) {
  struct stat here {};
  if (::fstat(folder.fd(), &here) != 0 || (here.st_mode & S_ISVTX) == 0) {
    return false;
  }
  const auto user = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
  return file.st_uid != here.st_uid && file.st_uid != user &&
         (!distinct.open_owner || file.st_uid != *distinct.open_owner);
}

}  // namespace

CreatePrediction refused_create(int error, bool new_file, bool as_owner) {
  return refused_as(failure_code_for(error, FileOperation::kCreate),
                    what_refuses(error, new_file, as_owner));
}

CreatePlan plan_create(const FolderAccess& folder, std::string_view name,
                       const DistinctFiles& distinct) {
  CreatePlan plan;
  if (folder.error() != 0) {
    plan.prediction = refused_create(folder.error(), true);
    return plan;
  }
  Located found = locate(folder, name);
  plan.through_proc = found.through_proc || (found.file.ok() && in_proc(found.file.get()));
  if (!found.refusal.empty()) {
    plan.prediction = refused_as(code::kAccessDenied, std::string(found.refusal));
    return plan;
  }
  if (found.error == 0) {
    // An existing file is cut only when it is a regular file of its own;
    // nothing else is opened for writing at all.
    const FileKind kind = kind_of(found.st.st_mode);
    if (kind == FileKind::kDirectory) {
      plan.prediction = refused_create(EISDIR, false);
    } else if (kind != FileKind::kRegular) {
      plan.prediction = refused_as(code::kNotReady, kind_refusal(kind));
    } else if (folder.trust() == Trust::kNoLinks && !folder.owner_may(found.st, 2)) {
      plan.prediction = refused_as(code::kAccessDenied, "not writable for the folder's owner");
    } else if (others_file_in_sticky(folder, found.st, distinct)) {
      plan.prediction = refused_as(code::kAccessDenied, "another user's file in a shared folder");
    } else if (const FileId id = id_of(found.st);
               distinct.open_file != nullptr && *distinct.open_file == id) {
      plan.prediction = refused_as_other_name(distinct.open_name);
    } else if (const Located other =
                   distinct.name.empty() ? Located{} : locate(folder, distinct.name);
               other.file.ok() && id_of(other.st) == id) {
      plan.prediction = refused_as_other_name(distinct.name);
    } else {
      plan.prediction.way = Way::kReplaces;
      plan.existing = std::move(found);
    }
    return plan;
  }
  if (found.error != ENOENT) {
    plan.prediction = refused_create(found.error, false);
    return plan;
  }
  // The name leads nowhere: the file is made where its links lead, unless
  // the table would then be that file too.
  Walked at = walk(folder.fd(), name);
  plan.through_proc = at.through_proc || (at.parent.ok() && in_proc(at.parent.get()));
  if (at.error != 0) {
    plan.prediction = refused_create(at.error, false);
  } else if (at.exists) {
    plan.prediction = {Way::kUnknown, code::kNone, "changed while it was looked at", {}};
  } else if (!distinct.name.empty() && same_place(at, walk(folder.fd(), distinct.name))) {
    plan.prediction =
        refused_as(code::kAccessDenied,
                   at.links > 0 ? "a link to the missing " + std::string(distinct.name)
                                : "where the link " + std::string(distinct.name) + " leads");
  } else if (!folder.may_change_names()) {
    plan.prediction = refused_as(code::kAccessDenied, "the folder is not writable for its owner");
  } else {
    plan.prediction.way = at.links == 0 ? Way::kCreates : Way::kCreatesThroughLink;
    plan.prediction.target = at.links == 0 ? "" : at.target;
    plan.made_at = std::move(at);
  }
  return plan;
}

}  // namespace cnfconv::platform
