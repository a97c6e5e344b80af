#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "conversion/folder.h"
#include "platform/windows/create_plan.h"
#include "platform/windows/win_files.h"

namespace cnfconv::platform {

// A folder through the Win32 file calls, by the folder's path.
class WinFolder final : public Folder {
 public:
  explicit WinFolder(const std::string& path);
  ~WinFolder() override;

  // The run's files, as cnfconv's run makes them in this folder.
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
  [[nodiscard]] std::uint64_t size_limit() const override;
  [[nodiscard]] std::uint64_t size_of(FileHandle file) const override;

  // The changes (win_folder_changes.cpp).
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
  Change foresee_make(std::string_view name) override;
  Change foresee_link(const Named& existing, std::string_view name) override;
  Change foresee_rename(const Named& from, std::string_view to) override;
  Change foresee_replace(const Named& from, const Named& to) override;
  Change foresee_remove(const Named& name) override;
  Change foresee_sync() override;
  std::unique_ptr<FolderListing> list() override;
  std::unique_ptr<Folder> subfolder(std::string_view name) override;

 private:
  // The folder's lock, a named mutex of this session, held until the
  // folder goes.
  struct HeldLock {
    HeldLock() = default;
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock();
    void* mutex = nullptr;
  };

  // Keeps an open handle among the folder's files.
  FileHandle keep(void* handle);

  [[nodiscard]] void* handle_of(FileHandle file) const;
  [[nodiscard]] bool still(const Named& file, bool own) const;
  [[nodiscard]] bool taken(std::string_view name) const;

  std::string problem_;
  // The folder as the names in it are looked up.
  [[nodiscard]] NamedFolder named() const { return {prefix_, others_}; }

  std::string prefix_;          // the folder's path with a separator behind it
  bool others_ = false;         // the folder belongs to another user
  std::vector<void*> handles_;  // the open files, by FileHandle; null where free
  // The run's own files, numbered from kRunFiles on.
  static constexpr FileHandle kRunFiles = 1 << 20;
  std::unique_ptr<WinFileSystem> run_;
  HeldLock lock_;
};

}  // namespace cnfconv::platform
