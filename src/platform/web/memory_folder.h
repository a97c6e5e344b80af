#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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
  // When the file was last changed, in milliseconds since 1970 as the
  // browser tells it; 0 for a file made here.
  double modified = 0;
  std::uint64_t serial = 0;  // which file it is: its FileId, kept through a rename
  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return data; }
};

// The folder on disk whose copy a MemoryFolder holds, where each of the
// folder's changes is made first (the page upgrading a folder in place).
// Names are as the folder on disk has them.  A change that fails there is
// not made in memory.
class FolderMirror {
 public:
  FolderMirror() = default;
  FolderMirror(const FolderMirror&) = delete;
  FolderMirror& operator=(const FolderMirror&) = delete;
  virtual ~FolderMirror() = default;

  // Makes a new file, open for writing: never one whose name is taken.
  virtual Change make_file(std::string_view name) = 0;
  virtual Change write(std::string_view name, std::span<const std::uint8_t> bytes) = 0;
  // Closes the made file, which puts its bytes in place.
  virtual Change close(std::string_view name) = 0;
  // Renames `from` to `to`; only when `replace`, over an existing file.
  virtual Change rename(std::string_view from, std::string_view to, bool replace) = 0;
  virtual Change remove(std::string_view name) = 0;
};

// The folder of the files chosen on the page, held in memory.  Names are
// matched as MS-DOS matched them, without regard to the case of the letters
// a to z.  Nothing here reaches the files the user chose: a run reads the
// bytes given, and what it creates stays here for the page to offer.
//
// Looked at as a Folder, as cnfcheck looks at one, it holds the chosen
// files, each a regular file, and nothing a run of cnfconv made.  Its
// changes, as cnfupgrade makes them, work on these files in memory (and
// first on a mirror, when it has one); a file has one name only, as on a
// FAT disk, so the old record is kept by a copy.  The run's create
// makes a file of the page's own, whatever was chosen, and refuses only a
// file the run reads; predict_create foresees it so.  The run's own opens
// see the files it made too.
class MemoryFolder final : public Folder {
 public:
  MemoryFolder() = default;

  // Adds a file, in the place of one whose name matches; gives whether
  // it took the place of one.
  bool put(std::string name, std::vector<std::uint8_t> bytes, double modified = 0);
  void clear();
  // Where the changes are made first; nullptr for none.
  void mirror_to(FolderMirror* mirror) { mirror_ = mirror; }
  // The file that the name matches, or nullptr.
  [[nodiscard]] const MemoryFile* find(std::string_view name) const;
  [[nodiscard]] const std::vector<MemoryFile>& files() const { return files_; }

  // The run's files.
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
  [[nodiscard]] std::uint64_t size_limit() const override { return UINT64_MAX; }
  [[nodiscard]] std::uint64_t size_of(FileHandle file) const override;

  MadeFile make_file(std::string_view name, const ReadFile& like) override;
  TransferResult write_made(FileHandle file, std::span<const std::uint8_t> bytes) override;
  Change sync_made(FileHandle /*file*/) override { return {}; }
  Change close_made(FileHandle file) override;
  Change link(const Named& existing, std::string_view name) override;
  Change rename(const Named& from, std::string_view to) override;
  Change replace(const Named& from, const Named& to) override;
  Change remove(const Named& name) override;
  Change sync() override { return {}; }
  // Foreseen from the names alone.
  Change foresee_make(std::string_view name) override;
  Change foresee_link(const Named& existing, std::string_view name) override;
  Change foresee_rename(const Named& from, std::string_view to) override;
  Change foresee_replace(const Named& from, const Named& to) override;
  Change foresee_remove(const Named& name) override;
  Change foresee_sync() override { return {}; }

 private:
  struct OpenFile {
    std::uint64_t file;  // its serial
    bool writes;         // opened by a create
    std::size_t position = 0;
    bool open = true;
  };


  [[nodiscard]] std::size_t index_of(std::string_view name) const;  // files_.size(): none
  // The chosen file that the name matches, as index_of; made files are none.
  [[nodiscard]] std::size_t chosen(std::string_view name) const;
  [[nodiscard]] std::size_t index_of_serial(std::uint64_t serial) const;
  OpenFile* open_file(FileHandle file);
  [[nodiscard]] const OpenFile* open_file(FileHandle file) const;
  // The file an open file reads or writes; nullptr when it was removed.
  MemoryFile* file_of(const OpenFile& open);
  FileHandle take(std::size_t file, bool writes);
  MemoryFile& add(std::string name, std::vector<std::uint8_t> bytes, double modified);
  // Renames `from` to `to`, over a file of that name where `replace`.
  Change move(const Named& from, std::string_view to, bool replace);

  std::vector<MemoryFile> files_;
  std::vector<OpenFile> open_;
  std::uint64_t next_serial_ = 1;
  std::string problem_;
  FolderMirror* mirror_ = nullptr;
};

// Whether two names are the same to MS-DOS.
bool same_name(std::string_view a, std::string_view b);

}  // namespace cnfconv::platform
