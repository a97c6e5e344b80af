#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/file_system.h"
#include "conversion/folder.h"

namespace cnfconv::platform {

// A file of the folder.
struct MemoryFile {
  std::string name;  // as chosen
  std::vector<std::uint8_t> data;
  bool made = false;  // created by a run, not chosen
  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return data; }
};

// The folder of the files chosen on the page, held in memory.  Names are
// matched as MS-DOS matched them, without regard to the case of the letters
// a to z.  Nothing here reaches the files the user chose: a run reads the
// bytes given, and what it creates stays here for the page to offer.
//
// Looked at as a Folder, as cnfcheck looks at one, it holds the chosen
// files, each a regular file, and nothing a run made.  The run's create
// makes a file of the page's own, whatever was chosen, and refuses only a
// file the run reads; predict_create foresees it so.  The run opens and
// creates its files through run_files(): FileSystem and Folder name their
// opens and closes alike, with other results, so one object cannot be both.
class MemoryFolder final : public Folder {
 public:
  MemoryFolder() = default;

  // Adds a file, in the place of one whose name matches.
  void put(std::string name, std::vector<std::uint8_t> bytes);
  void clear();
  // The file that the name matches, or nullptr.
  [[nodiscard]] const MemoryFile* find(std::string_view name) const;
  [[nodiscard]] const std::vector<MemoryFile>& files() const { return files_; }

  // The files as the run opens, reads, creates and writes them.
  [[nodiscard]] FileSystem& run_files() { return run_files_; }

  [[nodiscard]] const std::string& problem() const override { return problem_; }
  [[nodiscard]] NameFacts facts(std::string_view name) override;
  [[nodiscard]] OpenPrediction open_read(std::string_view name) override;
  [[nodiscard]] CreatePrediction predict_create(std::string_view name,
                                                const DistinctFiles& distinct) override;
  [[nodiscard]] std::uint64_t size_limit() const override { return UINT64_MAX; }

 private:
  class RunFiles final : public FileSystem {
   public:
    explicit RunFiles(MemoryFolder& folder) : folder_(folder) {}
    OpenResult open_read(std::string_view name) override;
    OpenResult create(std::string_view name, const DistinctFrom& distinct) override;
    TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override {
      return folder_.read_some(file, buffer);
    }
    TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) override;
    FailureCode close(FileHandle file) override {
      folder_.close(file);
      return code::kNone;
    }

   private:
    MemoryFolder& folder_;
  };

  struct OpenFile {
    std::size_t file;
    bool writes;  // opened by the create
    std::size_t position = 0;
    bool open = true;
  };

  TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override;
  [[nodiscard]] std::uint64_t size_of(FileHandle file) const override;
  std::uint64_t skip_hole(FileHandle /*file*/) override { return 0; }
  void close(FileHandle file) override;

  [[nodiscard]] std::size_t index_of(std::string_view name) const;  // files_.size(): none
  // The chosen file that the name matches, as index_of; made files are none.
  [[nodiscard]] std::size_t chosen(std::string_view name) const;
  OpenFile* open_file(FileHandle file);
  [[nodiscard]] const OpenFile* open_file(FileHandle file) const;
  FileHandle take(std::size_t file, bool writes);

  std::vector<MemoryFile> files_;
  std::vector<OpenFile> open_;
  std::string problem_;
  RunFiles run_files_{*this};
};

// Whether two names are the same to MS-DOS.
bool same_name(std::string_view a, std::string_view b);

}  // namespace cnfconv::platform
