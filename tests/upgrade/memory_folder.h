#pragma once

// A folder in memory as a POSIX file system has one: a file stands behind
// one or more names (hard links) unless the file system gives one name
// only (FAT), a made file is new or the make fails, a rename replaces the
// name it goes to in one step.  Every change is a call that can be made
// to fail, one at a time, counted from the first; a hook sees the folder
// after each change, as a process killed then would leave it.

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
    kRemove,
    kSyncFolder,
  };

  explicit MemoryFolder(bool hard_links = true) : hard_links_(hard_links) {}

  void put(const std::string& name, Bytes bytes);
  // The names and what each holds; the same file behind two names shows
  // twice.
  [[nodiscard]] std::map<std::string, Bytes> contents() const;

  // The change calls `n` (from 0) fail, as the system fails them.
  void fail_calls(std::set<std::size_t> n) { fail_at_ = std::move(n); }
  void fail_call(std::size_t n) { fail_calls({n}); }
  [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
  // Called after every change that was made.
  std::function<void(const MemoryFolder&)> after_change;

  [[nodiscard]] const std::string& problem() const override { return problem_; }
  [[nodiscard]] NameFacts facts(std::string_view name) override;
  [[nodiscard]] OpenPrediction open_read(std::string_view name) override;
  [[nodiscard]] CreatePrediction predict_create(std::string_view name,
                                                const DistinctFiles& distinct) override;
  [[nodiscard]] std::uint64_t size_limit() const override { return UINT64_MAX; }

  Change lock() override;
  MadeFile make_file(std::string_view name, std::string_view like) override;
  TransferResult write_made(FileHandle file, std::span<const std::uint8_t> bytes) override;
  Change sync_made(FileHandle file) override;
  Change close_made(FileHandle file) override;
  Change link(std::string_view existing, std::string_view name) override;
  Change rename(std::string_view from, std::string_view to, bool replace) override;
  Change remove(std::string_view name, const FileId& id) override;
  Change sync() override;

 private:
  struct File {
    Bytes bytes;
    std::uint64_t index;
  };
  struct Open {
    std::shared_ptr<File> file;
    std::size_t position = 0;
    bool writes = false;
  };

  TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override;
  [[nodiscard]] std::uint64_t size_of(FileHandle file) const override;
  std::uint64_t skip_hole(FileHandle /*file*/) override { return 0; }
  void close(FileHandle file) override;

  // Counts the call; false when it is the one to fail.
  bool allowed(Call call);
  void changed() const;
  FileHandle take(Open open);

  bool hard_links_;
  std::map<std::string, std::shared_ptr<File>, std::less<>> names_;
  std::vector<std::optional<Open>> open_;
  std::vector<Call> calls_;
  std::set<std::size_t> fail_at_;
  std::uint64_t next_index_ = 1;
  std::string problem_;
};

}  // namespace cnfconv::upgrade::testing
