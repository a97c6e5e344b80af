#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "conversion/file_system.h"
#include "support/memory_files.h"

namespace cnfconv::fuzz {

// Passes every call on to the in-memory files and watches what the run
// does to them: only the old files are opened, only NEW.CNF is created
// and written, only open files are used, and NEW.CNF is untouched before
// its create, empty from the create to the write, and as long as the write
// made it after that.  The first thing that breaks is kept in problem().
class WatchedFiles final : public FileSystem {
 public:
  // `before_call` runs at the start of every call, with its number from 0.
  WatchedFiles(testing::MemoryFileSystem& files, std::function<void(std::size_t)> before_call);

  OpenResult open_read(std::string_view name) override;
  OpenResult create(std::string_view name, const DistinctFrom& distinct) override;
  TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override;
  TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  FailureCode close(FileHandle file) override;

  // Checks NEW.CNF once more, as the run left it.
  void finish();

  [[nodiscard]] const std::string& problem() const { return problem_; }
  // The outcome of the write of NEW.CNF, when there was one.
  [[nodiscard]] const std::optional<TransferResult>& new_write() const { return new_write_; }

 private:
  void begin_call();
  void check_new_file();
  std::optional<std::string> open_name(FileHandle file, std::string_view what);
  // Whether a read of the handle may go on to the files.
  bool readable(FileHandle file);
  void fail(const std::string& what);

  testing::MemoryFileSystem& files_;
  std::function<void(std::size_t)> before_call_;
  std::size_t calls_ = 0;
  std::map<FileHandle, std::string> open_;
  std::optional<testing::Bytes> new_before_;  // NEW.CNF as the run found it
  bool new_created_ = false;
  std::optional<TransferResult> new_write_;
  std::string problem_;
};

}  // namespace cnfconv::fuzz
