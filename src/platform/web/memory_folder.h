#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/file_system.h"

namespace cnfconv::platform {

// A file of the folder.  Copies of a folder share the bytes of its files,
// which can be large: a create gives its file bytes of its own, and only
// those are ever written.
struct MemoryFile {
  std::string name;  // as chosen
  std::shared_ptr<std::vector<std::uint8_t>> data;
  bool made = false;  // created by a run, not chosen
  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return *data; }
};

// The folder of the files chosen on the page, held in memory.  Names are
// matched as MS-DOS matched them, without regard to the case of the letters
// a to z.  Nothing here reaches the files the user chose: a run reads the
// bytes given, and what it creates stays here for the page to offer.
class MemoryFolder final : public FileSystem {
 public:
  MemoryFolder() = default;
  explicit MemoryFolder(std::vector<MemoryFile> files) : files_(std::move(files)) {}

  // Adds a file, in the place of one whose name matches.
  void put(std::string name, std::vector<std::uint8_t> bytes);
  void clear();
  // The file that the name matches, or nullptr.
  [[nodiscard]] const MemoryFile* find(std::string_view name) const;
  [[nodiscard]] const std::vector<MemoryFile>& files() const { return files_; }

  OpenResult open_read(std::string_view name) override;
  OpenResult create(std::string_view name, const DistinctFrom& distinct) override;
  TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override;
  TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  FailureCode close(FileHandle file) override;

 private:
  struct OpenFile {
    std::size_t file;
    bool writes;  // opened by the create
    std::size_t position = 0;
    bool open = true;
  };

  [[nodiscard]] std::size_t index_of(std::string_view name) const;  // files_.size(): none
  OpenFile* open_file(FileHandle file);
  FileHandle take(std::size_t file, bool writes);

  std::vector<MemoryFile> files_;
  std::vector<OpenFile> open_;
};

// Whether two names are the same to MS-DOS.
bool same_name(std::string_view a, std::string_view b);

}  // namespace cnfconv::platform
