#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/predicting_files.h"
#include "conversion/conversion_choice.h"
#include "conversion/folder.h"
#include "conversion/record_changes.h"

namespace cnfconv::upgrade {

// Why a write to the file made as `name` did not take all `size` bytes.
std::string short_write_text(std::string_view name, std::size_t written, std::size_t size);

// A file made in the folder, its bytes put on the medium and closed: what
// failed first, worded behind the file's name, and its failure code; an
// empty problem when nothing did.
struct Finished {
  std::string problem;
  FailureCode failure = code::kNone;
};
Finished finish_made(Folder& folder, FileHandle file, std::string_view name);

// The file system cnfupgrade's run of the conversion sees: the old files
// are read from the folder as cnfcheck reads them (no FIFO or device is
// opened; check::Unpredictable is thrown where one stands), and the new
// record goes either to a file made exclusively in the folder under
// another name, synced as it is closed, or to memory.
class RunFiles final : public check::PredictingFiles {
 public:
  // `old_name`: the file read where the run reads BRAXEL.CNF.  `made`: the
  // name of the file to make, or empty to keep the new record in memory.
  RunFiles(Folder& folder, std::string_view old_name, std::string_view made);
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
  // The new record as written, when it went to memory.
  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  // Why a step on the made file failed, as the system says it; empty if none.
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
  FileHandle made_ = -1;
  std::optional<FileId> made_id_;
  std::vector<std::uint8_t> bytes_;
  std::string problem_;
};

}  // namespace cnfconv::upgrade
