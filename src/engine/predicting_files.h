#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/file_system.h"
#include "conversion/folder.h"

namespace cnfconv::check {

// Thrown where what the run does next depends on what a FIFO or a device
// gives, or on where a name leads that cannot be told: the run stops there.
struct Unpredictable {
  std::string name;
  FileKind kind;
  bool at_open;  // the open of the file, else a read of it
};

// The file system a run of cnfconv sees in the folder, with nothing
// changed: the old files are read from the folder, and the new file is
// kept in memory, its create's outcome told from the folder.  cnfupgrade
// makes the new file its own way on top of it (engine/run_files.h).
class PredictingFiles : public FileSystem {
 public:
  explicit PredictingFiles(Folder& folder) : folder_(folder) {}

  OpenResult open_read(std::string_view name) override;
  OpenResult create(std::string_view name, const DistinctFrom& distinct) override;
  TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override;
  std::uint64_t skip_zeros(FileHandle file) override;
  TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  FailureCode close(FileHandle file) override;

  // How a create of the file would end, with the files open now.
  [[nodiscard]] CreatePrediction predict(std::string_view name, const DistinctFrom& distinct) const;
  // The new file as the run left it: nothing when it was never created.
  [[nodiscard]] std::optional<std::size_t> new_file_size() const;

 protected:
  [[nodiscard]] Folder& folder() const { return folder_; }
  // The old file open as `file`, and which file it is; nothing for none.
  [[nodiscard]] const ReadFile* open_file(FileHandle file) const;
  [[nodiscard]] std::optional<FileId> open_id(FileHandle file) const;

 private:
  enum class Use : std::uint8_t { kFree, kFile, kWaits, kNew };
  struct Slot {
    Use use = Use::kFree;
    ReadFile file;
    FileId id;
    std::string name;
    std::optional<std::uint32_t> owner;
  };

  FileHandle take(Slot slot);
  Slot* slot_of(FileHandle file);
  [[nodiscard]] const Slot* slot_of(FileHandle file) const;

  Folder& folder_;
  std::array<Slot, 8> slots_;
  bool new_made_ = false;
  std::vector<std::uint8_t> new_bytes_;
};

}  // namespace cnfconv::check
