#pragma once

#include <string>

#include "conversion/folder.h"
#include "platform/posix/folder_access.h"

namespace cnfconv::platform {

// A folder looked at through POSIX calls made relative to a descriptor of
// it, by the same rule and the same steps as the run's own files
// (folder_access.h), so that what it tells is what the run then meets.
class PosixFolder final : public Folder {
 public:
  explicit PosixFolder(const std::string& path);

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

  FolderAccess access_;
  std::string problem_;
};

}  // namespace cnfconv::platform
