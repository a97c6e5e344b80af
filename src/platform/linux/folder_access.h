#pragma once

// The files of one folder, found and opened relative to a descriptor of the
// folder, by the rule that keeps a program run in a folder others prepared
// from being turned against its user:
//
// In a folder that belongs to the user running the program and that no one
// else can write, names are followed as the system follows them.  In any
// other folder, a symbolic link among its names is followed only when it
// belongs to the folder's owner, never to a file of /proc or /sys (whose
// contents depend on the process that reads them), and never through a
// link of /proc (which would skip the checks of the folders in between).
// Run by root in a folder of another user, every file there is found,
// opened and created with that user's rights, so that nothing is read or
// written that the folder's owner could not read or write.  Another user,
// who cannot take the owner's rights, follows no symbolic link in such a
// folder and opens a file only when its mode lets the owner do the same.
//
// A file is found once, as a descriptor that names it without opening it
// (O_PATH), and every later step works on that descriptor: a name swapped
// for another file between two steps changes nothing.

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/folder.h"

namespace cnfconv::platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.fd_, -1));
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool ok() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// How far the names of a folder are trusted (see above).
enum class Trust : std::uint8_t {
  kOwn,         // the user's own folder, which no one else can write
  kOwnerLinks,  // others can write it: only the owner's symbolic links are followed
  kAsOwner,     // root in another user's folder: as kOwnerLinks, with the owner's rights
  kNoLinks,     // another user's folder, whose owner's rights cannot be taken
};

// A folder, open as a descriptor, with the rule its names are followed by.
class FolderAccess {
 public:
  // The folder at `path`; "." is the current folder.
  explicit FolderAccess(const std::string& path);
  // The folder `name` in the folder `parent`, where `name` is no symbolic
  // link: a name swapped for a link to another folder is not followed.
  FolderAccess(int parent, std::string_view name);

  [[nodiscard]] int error() const { return error_; }  // why it did not open; 0 when it did
  // Where the rule refused to follow a link of its path, why; else empty.
  [[nodiscard]] std::string_view refusal() const { return refusal_; }
  [[nodiscard]] int fd() const { return dir_.get(); }
  [[nodiscard]] Trust trust() const { return trust_; }
  [[nodiscard]] uid_t owner() const { return owner_; }
  // Whether the folder's owner may do `what` (4 read, 2 write) to a file of
  // this mode and owner, by the mode's bits.
  [[nodiscard]] bool owner_may(const struct stat& st, unsigned what) const;
  // Whether the rule lets this process make, rename and remove names in
  // the folder: in another user's folder, whose rights it cannot take,
  // only what the owner could.
  [[nodiscard]] bool may_change_names() const;

 private:
  friend class OwnerRights;

  // Takes the rule from the folder now open as dir_.
  void take_rule();

  UniqueFd dir_;
  int error_ = 0;
  std::string_view refusal_;
  Trust trust_ = Trust::kOwn;
  uid_t owner_ = 0;
  gid_t owner_gid_ = 0;
  std::vector<gid_t> owner_groups_;
};

// While it lives, this thread finds, opens and creates files with the
// rights of the folder's owner, where the folder's rule asks for it
// (Trust::kAsOwner); elsewhere it does nothing.
class OwnerRights {
 public:
  explicit OwnerRights(const FolderAccess& folder);
  OwnerRights(const OwnerRights&) = delete;
  OwnerRights& operator=(const OwnerRights&) = delete;
  ~OwnerRights();

  // Whether the rights the rule asks for are held; when not, nothing may
  // be opened.
  [[nodiscard]] bool held() const { return held_; }

 private:
  bool taken_ = false;
  bool held_ = true;
  gid_t gid_ = 0;
  std::vector<gid_t> groups_;
  // The thread's capabilities before, in the two words of their sets.
  std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> capabilities_{};
};

// Where a name of the folder leads.
struct Located {
  int error = 0;             // of following the name; ENOENT when it leads nowhere
  std::string_view refusal;  // why the folder's rule does not follow it; error is EACCES
  UniqueFd file;             // the file it leads to, as an O_PATH descriptor
  struct stat st {};         // of `file`
  bool link = false;         // the name is a symbolic link
  std::string target;        // its target, as written
  // Followed through a link of /proc, as /dev/stdout is: where it leads
  // depends on the process that follows it.
  bool through_proc = false;
};

// Finds the file a name of the folder leads to, by the folder's rule,
// without opening it.
Located locate(const FolderAccess& folder, std::string_view name);

// What the folder's rule and the file's kind say against reading a file
// found there: EISDIR for a folder (it opens, but holds no file to read),
// EACCES where the owner may not read it; 0 when nothing does.
int read_refusal(const FolderAccess& folder, const Located& located);

// The name by which the process reaches the very file `fd` stands for.
std::string fd_path(int fd);

// Opens the very file that `located.file` stands for with `flags`
// (O_CLOEXEC is added), wherever its name leads by now.  -1 with errno on
// failure.
int reopen(const Located& located, int flags);

// Where a name leads, followed component by component as the system
// follows it: every symbolic link counts, in any component, up to the
// system's limit.
struct Walked {
  int error = 0;              // what following gives, else 0
  UniqueFd parent;            // the folder the last component is in (O_PATH)
  std::string last;           // the last component, which may not exist yet
  bool exists = false;        // the last component is there and is no symbolic link
  struct stat st {};          // of it, when it exists
  int links = 0;              // the symbolic links followed
  std::string target;         // the last link's target, as written
  bool through_proc = false;  // a link of /proc or /sys was followed
};
// As the system follows names for a create; the system's protection of
// links in sticky folders that everyone can write (fs.protected_symlinks)
// is kept to.
Walked walk(int folder, std::string_view name);

// Whether two walks end at the same name of the same folder.
bool same_place(const Walked& a, const Walked& b);

// Moves the open file past a hole of a sparse file at its position, which
// reads as zeros, and gives the hole's length; 0 where there is none.
std::uint64_t skip_hole(int fd);

FileId id_of(const struct stat& st);
FileKind kind_of(mode_t mode);

// Whether the file lies in /proc or /sys, where what a name leads to and
// what a file holds depend on the process that asks.
bool in_proc(int fd);

// Whether the system's protection `name` (fs.NAME, as protected_symlinks)
// is on; off where it cannot be read.
bool fs_protection(const char* name);

}  // namespace cnfconv::platform
