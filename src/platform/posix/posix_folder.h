#pragma once

#include <string>

#include "conversion/folder.h"

namespace cnfconv::platform {

// A folder through POSIX calls made relative to a descriptor of it.
class PosixFolder final : public Folder {
 public:
  explicit PosixFolder(const std::string& path);
  ~PosixFolder() override;

  [[nodiscard]] const std::string& problem() const override { return problem_; }
  [[nodiscard]] NameFacts facts(std::string_view name) override;
  [[nodiscard]] OpenPrediction open_read(std::string_view name) override;
  [[nodiscard]] CreatePrediction predict_create(std::string_view name,
                                                const DistinctFiles& distinct) override;
  [[nodiscard]] std::uint64_t size_limit() const override;

 private:
  TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override;
  [[nodiscard]] std::uint64_t size_of(FileHandle file) const override;
  void close(FileHandle file) override;

  std::string problem_;
  int fd_ = -1;
};

}  // namespace cnfconv::platform
