#pragma once

// A folder held in memory: the port of the web page, where the files come
// from the page, and of the tests, which ask it to be a folder of another
// system (names told apart by case or not, second names or not) and to
// fail and forget as media do.
//
// As MS-DOS has one (the settings by default): names are matched without
// regard to the case of the letters a to z, and a file has one name only,
// so the old record is kept by a copy; as Linux has one with
// `case_sensitive` and `hard_links`.
//
// Looked at as a Folder, as cnfcheck looks at one, it holds the files put
// in it and those the changes made, each a regular file; not the files a
// run of cnfconv made with its create, which the run's own opens see.  The
// run's create makes a file of the folder's own, whatever was put, and
// refuses only a file the run reads; predict_create foresees it so.  Its
// changes, as cnfupgrade makes them, are made first on a mirror, when it
// has one (the page upgrading a folder on disk in place).
//
// And as the medium holds it: a change of names reaches the medium only
// once the folder is synced, and the bytes of a file once the file is;
// until then a power loss may keep any of the changes made since the last
// sync, in any order, and of a file's bytes its synced ones, all of them
// or a part (crash_states()).  A one-step sync of the file system
// (`one_step`) puts everything on the medium.  Every change is a call that
// can be made to fail, one at a time, counted from the first.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/folder.h"

namespace cnfconv::platform {

using Bytes = std::vector<std::uint8_t>;

// What a file holds, behind each of its names.
struct MemoryContent {
  Bytes bytes;   // as the process sees them
  Bytes synced;  // as the medium holds them
  std::uint32_t owner = 0;
};

// A name of the folder and the file it stands for.
struct MemoryFile {
  std::string name;   // as put, or as a change made it
  bool made = false;  // made by a run's create, not put
  // When the file was last changed, in milliseconds since 1970 as the
  // browser tells it; 0 for a file made here.
  double modified = 0;
  std::uint64_t serial = 0;  // which file it is: its FileId, kept through a rename
  std::shared_ptr<MemoryContent> content = std::make_shared<MemoryContent>();
  [[nodiscard]] const Bytes& bytes() const { return content->bytes; }
};

// The folder on disk whose copy a MemoryFolder holds, where each of the
// folder's changes is made first.  Names are as the folder on disk has
// them.  A change that fails there is not made in memory.
class FolderMirror {
 public:
  FolderMirror() = default;
  FolderMirror(const FolderMirror&) = delete;
  FolderMirror& operator=(const FolderMirror&) = delete;
  virtual ~FolderMirror() = default;

  // Makes a new file, open for writing: never one whose name is taken.
  virtual Change make_file(std::string_view name) = 0;
  virtual Change write(std::string_view name, std::span<const std::uint8_t> bytes) = 0;
  // Closes the made file, which puts its bytes in place.
  virtual Change close(std::string_view name) = 0;
  // Renames `from` to `to`; only when `replace`, over an existing file.
  virtual Change rename(std::string_view from, std::string_view to, bool replace) = 0;
  virtual Change remove(std::string_view name) = 0;
};

// A file as a state of the folder holds it: which file, its bytes and its
// owner.
struct HeldFile {
  std::uint64_t index = 0;
  Bytes bytes;
  std::uint32_t owner = 0;
  bool operator==(const HeldFile&) const = default;
};
// The folder's names and what each leads to; two names of one file share
// its index.
using FolderState = std::map<std::string, HeldFile>;

class MemoryFolder final : public Folder {
 public:
  struct Settings {
    bool case_sensitive = false;  // else names match as MS-DOS matched them
    bool hard_links = false;      // else a file has one name only
    bool one_step = false;        // the file system is synced in one step (file_system())
    std::uint32_t user = 0;       // who runs: the owner of what is made; 0 may give files away
  };

  // The change calls, as counted for fail_calls().
  enum class Call : std::uint8_t {
    kLock,
    kMake,
    kWrite,
    kSyncFile,
    kClose,
    kLink,
    kRename,
    kReplace,
    kRemove,
    kSyncFolder,
    kSyncFileSystem,
  };

  MemoryFolder() = default;
  explicit MemoryFolder(Settings settings) : settings_(settings) {}
  // A folder as a power loss left it, all of it on the medium.
  MemoryFolder(Settings settings, const FolderState& state);

  // Puts a file, in the place of one whose name matches, all of it on the
  // medium; gives whether it took the place of one.
  bool put(std::string name, Bytes bytes, double modified = 0);
  // The same, of the owner given.
  bool put_as(std::uint32_t owner, std::string name, Bytes bytes);
  void clear();
  // Where the changes are made first; nullptr for none.
  void mirror_to(FolderMirror* mirror) { mirror_ = mirror; }
  // The file that the name matches, or nullptr.
  [[nodiscard]] const MemoryFile* find(std::string_view name) const;
  [[nodiscard]] const std::vector<MemoryFile>& files() const { return files_; }
  // The names and what each holds; the same file behind two names shows
  // twice.
  [[nodiscard]] std::map<std::string, Bytes> contents() const;
  [[nodiscard]] FolderState state() const;

  // The medium: every state a power loss now may leave on it, and whether
  // all of it is there.
  [[nodiscard]] std::vector<FolderState> crash_states() const;
  [[nodiscard]] bool settled() const;

  // The change calls `n` (from 0) fail, as the system fails them.
  void fail_calls(std::set<std::size_t> n) { fail_at_ = std::move(n); }
  void fail_call(std::size_t n) { fail_calls({n}); }
  [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
  // Called after every change that was made.
  std::function<void(const MemoryFolder&)> after_change;
  // Another process holds the folder's lock.
  void hold_lock(bool held) { held_elsewhere_ = held; }
  void set_size_limit(std::uint64_t limit) { size_limit_ = limit; }

  // The run's files.
  OpenResult open_read(std::string_view name) override;
  OpenResult create(std::string_view name, const DistinctFrom& distinct) override;
  TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override;
  TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  FailureCode close(FileHandle file) override;

  // The look.
  [[nodiscard]] const std::string& problem() const override { return problem_; }
  [[nodiscard]] NameFacts facts(std::string_view name) override;
  [[nodiscard]] OpenPrediction foresee_open(std::string_view name) override;
  [[nodiscard]] CreatePrediction predict_create(std::string_view name,
                                                const DistinctFiles& distinct) override;
  [[nodiscard]] std::uint64_t size_limit() const override { return size_limit_; }
  [[nodiscard]] std::uint64_t size_of(FileHandle file) const override;

  // The changes.
  Change lock(std::chrono::milliseconds wait) override;
  MadeFile make_file(std::string_view name, const ReadFile& like) override;
  TransferResult write_made(FileHandle file, std::span<const std::uint8_t> bytes) override;
  Change sync_made(FileHandle file) override;
  Change close_made(FileHandle file) override;
  Change link(const Named& existing, std::string_view name) override;
  Change rename(const Named& from, std::string_view to) override;
  Change replace(const Named& from, const Named& to) override;
  Change remove(const Named& name) override;
  Change sync() override;
  [[nodiscard]] std::optional<std::uint64_t> file_system() override;
  Change sync_file_system() override;
  // Foreseen from the names alone: nothing here refuses a change.
  Change foresee_make(std::string_view name) override;
  Change foresee_link(const Named& existing, std::string_view name) override;
  Change foresee_rename(const Named& from, std::string_view to) override;
  Change foresee_replace(const Named& from, const Named& to) override;
  Change foresee_remove(const Named& name) override;
  Change foresee_sync() override { return {}; }

 private:
  struct OpenFile {
    std::uint64_t file;  // its serial
    bool writes;         // opened by a create or a make
    std::size_t position = 0;
    bool open = true;
    std::shared_ptr<MemoryContent> content;  // kept by an open file, whatever its names
  };
  // A change of names not yet on the medium: each name given a file, or
  // taken away (nothing), together.
  using Pending = std::vector<std::pair<std::string, std::optional<MemoryFile>>>;

  [[nodiscard]] bool same(std::string_view a, std::string_view b) const;
  [[nodiscard]] std::size_t index_of(std::string_view name) const;  // files_.size(): none
  // The file put (or made by a change) that the name matches, as index_of;
  // files a run's create made are none.
  [[nodiscard]] std::size_t chosen(std::string_view name) const;
  [[nodiscard]] bool still(const Named& file) const;
  OpenFile* open_file(FileHandle file);
  [[nodiscard]] const OpenFile* open_file(FileHandle file) const;
  FileHandle take(const MemoryFile& file, bool writes);
  MemoryFile& add(std::string name, Bytes bytes, double modified, std::uint32_t owner);
  // Renames `from` to `to`, over a file of that name where `replace`.
  Change move(const Named& from, std::string_view to, bool replace);
  // Counts the change call; false when it is the one to fail.
  bool allowed(Call call);
  void note(Pending names);
  void changed() const;

  Settings settings_;
  std::vector<MemoryFile> files_;
  std::vector<MemoryFile> synced_names_;  // the names as the medium holds them
  std::vector<Pending> pending_;
  std::vector<OpenFile> open_;
  std::uint64_t next_serial_ = 1;
  std::uint64_t size_limit_ = UINT64_MAX;
  std::vector<Call> calls_;
  std::set<std::size_t> fail_at_;
  bool held_elsewhere_ = false;
  std::string problem_;
  FolderMirror* mirror_ = nullptr;
};

// Whether two names are the same to MS-DOS.
bool same_name(std::string_view a, std::string_view b);

}  // namespace cnfconv::platform
