#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "conversion/folder.h"
#include "platform/linux/folder_access.h"

namespace cnfconv::platform {

// A folder through POSIX calls made relative to a descriptor of it, by the
// folder's rule for names others may have made (folder_access.h): the
// run's files (posix_files.cpp), the look at it by the same rule and the
// same steps, so that what it tells is what the run then meets
// (posix_folder.cpp), and the changes (posix_folder_changes.cpp).
class PosixFolder final : public Folder {
 public:
  explicit PosixFolder(const std::string& path);
  // The folder `name` in the folder open as `parent`, not through a link.
  PosixFolder(int parent, std::string_view name);

  // The run's files.
  OpenResult open_read(std::string_view name) override;
  OpenResult create(std::string_view name, const DistinctFrom& distinct) override;
  TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override;
  std::uint64_t skip_zeros(FileHandle file) override;
  TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  FailureCode close(FileHandle file) override;

  // The look.
  [[nodiscard]] const std::string& problem() const override { return problem_; }
  [[nodiscard]] NameFacts facts(std::string_view name) override;
  [[nodiscard]] OpenPrediction foresee_open(std::string_view name) override;
  [[nodiscard]] CreatePrediction predict_create(std::string_view name,
                                                const DistinctFiles& distinct) override;
  [[nodiscard]] std::uint64_t size_limit() const override;
  [[nodiscard]] std::uint64_t size_of(FileHandle file) const override;

  // The changes (posix_folder_changes.cpp).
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
  Change foresee_make(std::string_view name) override;
  Change foresee_link(const Named& existing, std::string_view name) override;
  Change foresee_rename(const Named& from, std::string_view to) override;
  Change foresee_replace(const Named& from, const Named& to) override;
  Change foresee_remove(const Named& name) override;
  Change foresee_sync() override;
  std::unique_ptr<FolderListing> list() override;
  std::unique_ptr<Folder> subfolder(std::string_view name) override;

 private:
  // What an open descriptor reads from: a regular file never waits.
  enum class Reads : std::uint8_t { kStream, kRegular };
  void remember(int fd, Reads reads);
  void forget(int fd);
  [[nodiscard]] Reads reads_of(int fd) const;

  // The folder opened for reading, for its lock, its sync and its listing.
  int opened();
  OpenPrediction open_by_rule(std::string_view name);
  [[nodiscard]] int still(const Named& file, bool own) const;
  [[nodiscard]] bool one_name_only() const;
  [[nodiscard]] int take_away_refusal(std::string_view file) const;

  // Either folder, as it opened.
  explicit PosixFolder(FolderAccess access);

  FolderAccess access_;
  std::string problem_;
  UniqueFd opened_;
  std::array<Reads, 256> reads_{};  // by descriptor; beyond it, every file is a stream
  UniqueFd any_fd_;                 // a file of the folder, open, for the sync of its file system
};

// Writes the bytes at the descriptor's position as the run's write does:
// a full medium makes it short, any other error fails it with its code.
TransferResult write_transfer(int fd, std::span<const std::uint8_t> bytes);

}  // namespace cnfconv::platform
