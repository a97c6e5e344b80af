#pragma once

#include <string>
#include <vector>

#include "conversion/folder.h"

namespace cnfconv::platform {

// A folder through the Win32 file calls, by the folder's path.
class WinFolder final : public Folder {
 public:
  explicit WinFolder(const std::string& path);
  ~WinFolder() override;

  [[nodiscard]] const std::string& problem() const override { return problem_; }
  [[nodiscard]] NameFacts facts(std::string_view name) override;
  [[nodiscard]] OpenPrediction open_read(std::string_view name) override;
  [[nodiscard]] CreatePrediction predict_create(std::string_view name,
                                                const DistinctFiles& distinct) override;
  [[nodiscard]] std::uint64_t size_limit() const override;

 private:
  TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override;
  [[nodiscard]] std::uint64_t size_of(FileHandle file) const override;
  std::uint64_t skip_hole(FileHandle file) override;
  void close(FileHandle file) override;

  [[nodiscard]] void* handle_of(FileHandle file) const;

  std::string problem_;
  // Whether the name is a link in a folder of another user, which the run
  // does not follow (folder_owner.h).
  [[nodiscard]] bool refused_link(const std::string& path) const;

  std::string prefix_;          // the folder's path with a separator behind it
  bool others_ = false;         // the folder belongs to another user
  std::vector<void*> handles_;  // the open files, by FileHandle; null where free
};

}  // namespace cnfconv::platform
