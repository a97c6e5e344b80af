#pragma once

// A folder in memory as a POSIX file system has one: a file stands behind
// one or more names (hard links) unless the file system gives one name
// only (FAT), a made file is new or the make fails, a rename replaces the
// name it goes to in one step.  Every change is a call that can be made
// to fail, one at a time, counted from the first; a hook sees the folder
// after each change, as a process killed then would leave it.
//
// And as the medium holds it: a change of names reaches the medium only
// once the folder is synced, and the bytes of a file once the file is;
// until then a power loss may keep any of the changes made since the last
// sync, in any order, and of a file's bytes its synced ones, all of them
// or a part (crash_states()).  A one-step sync of the file system
// (file_system()) puts everything on the medium.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "conversion/folder.h"

namespace cnfconv::upgrade::testing {

using Bytes = std::vector<std::uint8_t>;

// A file as the folder holds it: which file, its bytes and its owner.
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

  struct Settings {
    bool hard_links = true;     // else names are one to a file, as on FAT
    bool one_step = false;      // the file system is synced in one step (file_system())
    std::uint32_t user = 1000;  // who the run is: the owner of the files it makes
  };

  explicit MemoryFolder(bool hard_links = true) : MemoryFolder(Settings{hard_links}) {}
  explicit MemoryFolder(Settings settings) : settings_(settings) {}
  // A folder as a power loss left it, all of it on the medium.
  MemoryFolder(Settings settings, const FolderState& state);

  void put(const std::string& name, const Bytes& bytes, std::uint32_t owner = 1000);
  // The names and what each holds; the same file behind two names shows
  // twice.
  [[nodiscard]] std::map<std::string, Bytes> contents() const;
  [[nodiscard]] FolderState state() const;
  // Every state a power loss now may leave on the medium.
  [[nodiscard]] std::vector<FolderState> crash_states() const;
  // Whether all of it is on the medium.
  [[nodiscard]] bool settled() const;

  // The change calls `n` (from 0) fail, as the system fails them.
  void fail_calls(std::set<std::size_t> n) { fail_at_ = std::move(n); }
  void fail_call(std::size_t n) { fail_calls({n}); }
  // Another process holds the folder's lock.
  void hold_lock(bool held) { held_elsewhere_ = held; }
  [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
  // Called after every change that was made.
  std::function<void(const MemoryFolder&)> after_change;

  // The run's files: the names as they stand, a create making the file
  // anew or cutting it.
  OpenResult open_read(std::string_view name) override;
  OpenResult create(std::string_view name, const DistinctFrom& distinct) override;
  TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override;
  TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  FailureCode close(FileHandle file) override;

  [[nodiscard]] const std::string& problem() const override { return problem_; }
  [[nodiscard]] NameFacts facts(std::string_view name) override;
  [[nodiscard]] OpenPrediction foresee_open(std::string_view name) override;
  [[nodiscard]] CreatePrediction predict_create(std::string_view name,
                                                const DistinctFiles& distinct) override;
  [[nodiscard]] std::uint64_t size_limit() const override { return size_limit_; }
  void set_size_limit(std::uint64_t limit) { size_limit_ = limit; }
  [[nodiscard]] std::uint64_t size_of(FileHandle file) const override;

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
  struct File {
    Bytes bytes;   // as the process sees them
    Bytes synced;  // as the medium holds them
    std::uint64_t index;
    std::uint32_t owner;
  };
  struct Open {
    std::shared_ptr<File> file;
    std::size_t position = 0;
    bool writes = false;
  };
  using Names = std::map<std::string, std::shared_ptr<File>, std::less<>>;
  // A change of names not yet on the medium: each name given a file, or
  // taken away (null), together.
  using Pending = std::vector<std::pair<std::string, std::shared_ptr<File>>>;


  // Counts the call; false when it is the one to fail.
  bool allowed(Call call);
  void changed() const;
  FileHandle take(Open open);
  void note(Pending names);
  [[nodiscard]] bool still(const Named& file) const;

  Settings settings_;
  Names names_;
  Names synced_names_;
  std::vector<Pending> pending_;
  std::vector<std::optional<Open>> open_;
  std::vector<Call> calls_;
  std::set<std::size_t> fail_at_;
  std::uint64_t next_index_ = 1;
  std::uint64_t size_limit_ = UINT64_MAX;
  bool held_elsewhere_ = false;
  std::string problem_;
};

}  // namespace cnfconv::upgrade::testing
