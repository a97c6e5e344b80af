#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion_choice.h"
#include "conversion/folder.h"
#include "conversion/record_changes.h"
#include "engine/predicting_files.h"

namespace cnfconv::upgrade {

// Why a write to the file made as `name` did not take all `size` bytes;
// the folder's file size limit is named where it is the cause.
std::string short_write_text(const Folder& folder, std::string_view name, std::size_t written,
                             std::size_t size);

// A file made in the folder, closed (`close_made`), or its bytes put on
// the medium first (`finish_made`): what failed first, worded behind the
// file's name, and its failure code; an empty problem when nothing did.
struct Finished {
  std::string problem;
  FailureCode failure = code::kNone;
};
Finished close_made(Folder& folder, FileHandle file, std::string_view name);
Finished finish_made(Folder& folder, FileHandle file, std::string_view name);

// The file system cnfupgrade's run of the conversion sees: the old files
// are read from the folder as cnfcheck reads them (no FIFO or device is
// opened; check::Unpredictable is thrown where one stands), and the new
// record goes either to a file made exclusively in the folder under
// another name, with the owner and mode of the old file the run holds
// open, or to memory.  Either way no more is written than the file size
// limit lets a file grow to.
class RunFiles final : public check::PredictingFiles {
 public:
  enum class Made : std::uint8_t {
    kInMemory,    // the new record is kept in memory
    kForeseen,    // kept in memory, the make of the file foreseen (a dry run)
    kFile,        // made as a file
    kSyncedFile,  // made as a file, put on the medium as the run closes it
  };
  // `old_name`: the file read where the run reads BRAXEL.CNF.  `made`: the
  // name of the file to make, by which the new record is told of.
  RunFiles(Folder& folder, std::string_view old_name, std::string_view made, Made how);
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;
  // A run that ended before it closed the made file leaves it open.
  ~RunFiles() override;

  OpenResult open_read(std::string_view name) override;
  OpenResult create(std::string_view name, const DistinctFrom& distinct) override;
  TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override;
  TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  FailureCode close(FileHandle file) override;

  // The file made, once it was: removed by the caller unless it is used.
  [[nodiscard]] const std::optional<FileId>& made() const { return made_id_; }
  // The file the run read as the old record, once it opened it.
  [[nodiscard]] const std::optional<FileId>& read_id() const { return read_id_; }
  // The new record as written, when it went to memory.
  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  // Why a step on the new record failed, as the system says it; empty if none.
  [[nodiscard]] const std::string& problem() const { return problem_; }
  // The account of the new record in memory against the old record the
  // run read, for a completed run of `choice` (record_changes.h); nothing
  // when the run did not get that far.
  [[nodiscard]] std::vector<RecordChange> changes(const ConversionChoice& choice) const;

 private:
  static constexpr FileHandle kNewFile = 1000;  // beyond the handles of the old files

  std::string old_name_;
  FileHandle old_file_ = -1;
  std::vector<std::uint8_t> old_bytes_;  // what the run read of the old record
  std::string made_name_;
  Made how_;
  FileHandle made_ = -1;
  std::optional<FileId> made_id_;
  std::optional<FileId> read_id_;
  std::size_t written_ = 0;
  std::vector<std::uint8_t> bytes_;
  std::string problem_;
};

}  // namespace cnfconv::upgrade
