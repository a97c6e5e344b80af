#pragma once

// The folder a program works in, as each platform (a port) provides it:
//
//   - the run's files: the FileSystem cnfconv's run opens, creates, reads
//     and writes, as it does them there;
//   - the look: the folder as cnfconv would find it, looked at without
//     changing anything: nothing is created, written, truncated or
//     renamed, no FIFO or device is opened, and files are read where
//     cnfconv reads them, without their access time changing where the
//     system allows it; cnfcheck's prediction of a run is made of it
//     (engine/predicting_files.h);
//   - the changes that replace a file as careful tools do (cnfupgrade): a
//     file made exclusively, written and synced, a second name, a rename,
//     a sync; each names one name of this folder, follows no symbolic link
//     and is made by the same rule as the looking; and the foresight of
//     each, asked of the system without making it, for a dry run.
//
// Tests provide their own (in memory), and every port keeps to the same
// table of folder states (tests/ports).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "conversion/failure_code.h"
#include "conversion/file_system.h"

namespace cnfconv {

enum class FileKind : std::uint8_t {
  kMissing,      // no such name, or a symbolic link to nothing
  kRegular,      // a file
  kDirectory,    // a folder
  kFifo,         // a FIFO, or a pipe on Windows
  kDevice,       // a character or block device
  kSocket,       // a socket
  kUnreachable,  // the name cannot be followed (a loop of links, no access)
};

// Which file a name leads to: device and inode, or volume serial and file
// index on Windows.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

// What a name in the folder leads to.
struct NameFacts {
  FileKind kind = FileKind::kMissing;
  std::string link;        // the target of a symbolic link, as written; empty if none
  std::uint64_t size = 0;  // of a regular file
  FileId id;
  std::uint32_t owner = 0;  // the user the file belongs to; 0 where the system has none
  std::string problem;      // why the name cannot be followed, for kUnreachable
};

// How the create of the new file would end.
struct CreatePrediction {
  enum class Way : std::uint8_t {
    kCreates,             // a new file in the folder
    kCreatesThroughLink,  // a symbolic link to a missing file, which the create makes
    kReplaces,            // an existing file, cut to length 0 and written anew
    kRefused,             // the create fails with `failure`
    kUnknown,             // where the name leads cannot be told (see `reason`)
  };
  Way way = Way::kCreates;
  FailureCode failure = code::kNone;
  std::string reason;  // for kRefused and kUnknown, in a few words
  std::string target;  // for kCreatesThroughLink: the file the link names
};

// The create refused: the name is another name of `file`, which the run
// reads.
CreatePrediction refused_as_other_name(std::string_view file);

// What a new file must not be another name of (see DistinctFrom).
struct DistinctFiles {
  const FileId* open_file = nullptr;  // the old file, when it is open
  std::string_view open_name;
  std::string_view name;  // a file opened later by name
  // The user the old file belongs to, where it is open and the system
  // tells.
  std::optional<std::uint32_t> open_owner = std::nullopt;
};

class Folder;

// A file of a folder open for reading, closed when it goes.
class ReadFile {
 public:
  ReadFile() = default;
  ReadFile(Folder& folder, FileHandle handle) : folder_(&folder), handle_(handle) {}
  ReadFile(ReadFile&& other) noexcept
      : folder_(std::exchange(other.folder_, nullptr)), handle_(std::exchange(other.handle_, -1)) {}
  ReadFile& operator=(ReadFile&& other) noexcept {
    if (this != &other) {
      close();
      folder_ = std::exchange(other.folder_, nullptr);
      handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
  }
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  ~ReadFile() { close(); }

  [[nodiscard]] bool is_open() const { return folder_ != nullptr; }
  // The folder's own handle of the file, for the folder.
  [[nodiscard]] FileHandle handle() const { return handle_; }
  // What one read gives: a regular file never waits.
  TransferResult read_some(std::span<std::uint8_t> buffer) const;
  // Reads as read_all() reads a file of the run.
  TransferResult read_all(std::span<std::uint8_t> buffer) const {
    return cnfconv::read_all([this](std::span<std::uint8_t> rest) { return read_some(rest); },
                             buffer);
  }
  // The file's length in bytes.
  [[nodiscard]] std::uint64_t size() const;
  // Moves past a hole of a sparse file at the current position, which
  // reads as zeros, and gives its length; 0 where there is none.
  [[nodiscard]] std::uint64_t skip_hole() const;
  void close();

 private:
  Folder* folder_ = nullptr;
  FileHandle handle_ = -1;
};

// How cnfconv's open for reading would end.
struct OpenPrediction {
  enum class Way : std::uint8_t {
    kOpened,   // a regular file, now open here too
    kFailed,   // the open fails with `failure`
    kWaits,    // a FIFO: the open succeeds, its reads wait for a writer
    kUnknown,  // a device (or a pipe on Windows): what its open gives is its own
  };
  Way way = Way::kFailed;
  FailureCode failure = code::kNone;
  ReadFile file;
  FileId id;
  FileKind kind = FileKind::kMissing;  // for kWaits and kUnknown
  std::optional<std::uint32_t> owner;  // the user the file belongs to, where the system tells
  std::string problem;  // for kFailed: why, as the system says it ("Permission denied")
};

// The outcome of one change to a folder.
struct Change {
  enum class Failure : std::uint8_t {
    kNone,
    kExists,       // the name to be made is taken
    kNoHardLinks,  // the file system gives a file one name only (FAT, many SMB shares)
    kBusy,         // another process holds the folder's lock
    kChanged,      // a name is no longer the file it was
    kFailed,       // anything else: see `problem`
  };
  Failure failure = Failure::kNone;
  std::string problem;  // why not, as the system says it ("Permission denied")
  // What cnfconv's own file operation of the kind would give (a create for
  // a made file, a write for a write, a sync or a close).
  FailureCode failure_code = code::kNone;
  [[nodiscard]] bool done() const { return failure == Failure::kNone; }
};

// A name of the folder and the file it must still stand for.
struct Named {
  std::string_view name;
  FileId id;
};

// A file the program made in the folder, open for writing.
struct MadeFile {
  FileHandle handle = -1;
  FileId id;
  Change change;
};

// One name of a folder, as its listing gives it.
struct ListedName {
  std::string name;
  bool folder = false;  // a folder itself, not a symbolic link to one
};

// The names of a folder, one at a time, in the order the system lists them.
class FolderListing {
 public:
  FolderListing() = default;
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  virtual ~FolderListing() = default;
  // The next name ("." and ".." left out), or nothing at the end.
  virtual std::optional<ListedName> next() = 0;
};

class Folder : public FileSystem {
 public:
  Folder() = default;

  // Empty when the folder can be looked at, else why not, as the system
  // says it ("No such file or directory").
  [[nodiscard]] virtual const std::string& problem() const = 0;

  [[nodiscard]] virtual NameFacts facts(std::string_view name) = 0;
  // How cnfconv's open of the file for reading would end; the file is
  // opened here too where that cannot wait (a regular file), and read
  // through the run's reads.
  [[nodiscard]] virtual OpenPrediction foresee_open(std::string_view name) = 0;
  // Tells how cnfconv's create of the file would end.
  [[nodiscard]] virtual CreatePrediction predict_create(std::string_view name,
                                                        const DistinctFiles& distinct) = 0;
  // The most bytes a file may grow to (the file size limit of the process).
  [[nodiscard]] virtual std::uint64_t size_limit() const = 0;
  // The length in bytes of a file open here.
  [[nodiscard]] virtual std::uint64_t size_of(FileHandle file) const = 0;

  // The changes.  A platform without them refuses each (the defaults).
  //
  // Waits until no other program holds the folder's lock, for `wait` at
  // most (kBusy after that), and holds it until the folder goes.  Not
  // every file system has locks.
  virtual Change lock(std::chrono::milliseconds wait);
  // Makes a new file: never an existing name, nor through a link.  It gets
  // the mode and owner of the open file `like`, where the system allows.
  virtual MadeFile make_file(std::string_view name, const ReadFile& like);
  virtual TransferResult write_made(FileHandle file, std::span<const std::uint8_t> bytes);
  // Puts the file's bytes on the medium.
  virtual Change sync_made(FileHandle file);
  virtual Change close_made(FileHandle file);
  // Gives the file `existing` stands for (a symbolic link itself, not
  // where it leads) the second name `name`, which must be free; kChanged
  // when `existing` is no longer that file.
  virtual Change link(const Named& existing, std::string_view name);
  // Renames `from` to `to` in one step, never over an existing file
  // (kExists).
  virtual Change rename(const Named& from, std::string_view to);
  // Renames `from` over `to` in one step, while each is still the file it
  // names (else kChanged).
  virtual Change replace(const Named& from, const Named& to);
  // Removes the name, only while it is still the file.
  virtual Change remove(const Named& name);
  // Puts the folder's names on the medium.
  virtual Change sync();
  // Where the system puts everything of a file system on the medium in
  // one step (the names of all its folders and the bytes of all its
  // files), which file system the folder is on; nothing where it does
  // not, or where that step is not to be trusted: then each made file is
  // synced on its own, and the folder's names by sync().
  [[nodiscard]] virtual std::optional<std::uint64_t> file_system();
  // That one step, for every folder on the folder's file system.
  virtual Change sync_file_system();

  // What each change would give, asked of the system without making it:
  // as the change itself would end, in the same words (a dry run).
  //
  // A new file made under the name, which is taken to be free by then.
  virtual Change foresee_make(std::string_view name);
  virtual Change foresee_link(const Named& existing, std::string_view name);
  // `from` (a file made here, which a dry run has not made) renamed to
  // `to`, never over an existing file, or over `to`.
  virtual Change foresee_rename(const Named& from, std::string_view to);
  virtual Change foresee_replace(const Named& from, const Named& to);
  virtual Change foresee_remove(const Named& name);
  // The folder's own sync.
  virtual Change foresee_sync();

  // The folder's names, or nothing when it cannot be listed.
  virtual std::unique_ptr<FolderListing> list();
  // A folder in this one, opened without following a symbolic link.
  virtual std::unique_ptr<Folder> subfolder(std::string_view name);
};

inline TransferResult ReadFile::read_some(std::span<std::uint8_t> buffer) const {
  return folder_ != nullptr ? folder_->read_some(handle_, buffer) : TransferResult{};
}

inline std::uint64_t ReadFile::size() const {
  return folder_ != nullptr ? folder_->size_of(handle_) : 0;
}

inline std::uint64_t ReadFile::skip_hole() const {
  return folder_ != nullptr ? folder_->skip_zeros(handle_) : 0;
}

// A file that was only read has nothing for its close to report.
inline void ReadFile::close() {
  if (folder_ != nullptr) {
    (void)std::exchange(folder_, nullptr)->close(std::exchange(handle_, -1));
  }
}

// The folder named by `path`, as this system gives it.
std::unique_ptr<Folder> open_folder(const std::string& path);

}  // namespace cnfconv
