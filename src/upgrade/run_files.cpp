#include "upgrade/run_files.h"

#include "conversion/dialogue.h"
#include "output/cat.h"

namespace cnfconv::upgrade {

std::string short_write_text(std::string_view name, std::size_t written, std::size_t size) {
  return cat(name, ": the write took ", std::to_string(written), " of ", std::to_string(size),
             " bytes");
}

Finished finish_made(Folder& folder, FileHandle file, std::string_view name) {
  const Change synced = folder.sync_made(file);
  const Change closed = folder.close_made(file);
  if (!synced.done()) {
    return {cat(name, " cannot be synced: ", synced.problem), synced.failure_code};
  }
  if (!closed.done()) {
    return {cat(name, " cannot be closed: ", closed.problem), closed.failure_code};
  }
  return {};
}

RunFiles::RunFiles(Folder& folder, std::string_view old_name, std::string_view made)
    : PredictingFiles(folder), old_name_(old_name), made_name_(made) {}

RunFiles::~RunFiles() {
  if (made_ >= 0) {
    (void)folder().close_made(made_);
  }
}

OpenResult RunFiles::open_read(std::string_view name) {
  if (name != text::kOldFileName) {
    return PredictingFiles::open_read(name);
  }
  const OpenResult opened = PredictingFiles::open_read(old_name_);
  old_file_ = opened.handle;
  return opened;
}

TransferResult RunFiles::read_some(FileHandle file, std::span<std::uint8_t> buffer) {
  const TransferResult read = PredictingFiles::read_some(file, buffer);
  if (file == old_file_ && file >= 0) {
    old_bytes_.insert(old_bytes_.end(), buffer.begin(),
                      buffer.begin() + static_cast<std::ptrdiff_t>(read.count));
  }
  return read;
}

std::vector<RecordChange> RunFiles::changes(const ConversionChoice& choice) const {
  if (old_bytes_.size() < choice.record_size || bytes_.size() != kNewRecordSize) {
    return {};
  }
  // The input table as the run stored it, from the table file or the old record.
  const auto table =
      std::span(bytes_).subspan(kInputTranslateTable.first).first<kTranslateTableSize>();
  return record_changes(old_bytes_, choice, table);
}

// The made file has a name of its own and is new, so it is no other name
// of the files the run reads: `distinct` holds of it by itself.
OpenResult RunFiles::create(std::string_view /*name*/, const DistinctFrom& /*distinct*/) {
  if (made_name_.empty()) {
    bytes_.clear();
    return {kNewFile, code::kNone};
  }
  const MadeFile made = folder().make_file(made_name_, text::kOldFileName);
  if (!made.change.done()) {
    problem_ = cat(made_name_, " cannot be made: ", made.change.problem);
    return {-1, made.change.failure_code};
  }
  made_ = made.handle;
  made_id_ = made.id;
  return {kNewFile, code::kNone};
}

TransferResult RunFiles::write(FileHandle file, std::span<const std::uint8_t> bytes) {
  if (file != kNewFile) {
    return PredictingFiles::write(file, bytes);
  }
  if (made_name_.empty()) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return {bytes.size(), code::kNone, false};
  }
  const TransferResult result = folder().write_made(made_, bytes);
  if (result.failure != code::kNone || result.count < bytes.size()) {
    problem_ = short_write_text(made_name_, result.count, bytes.size());
  }
  return result;
}

// The run closes the new file once it holds the whole record: its bytes
// are put on the medium first, and a failure of either fails the close.
FailureCode RunFiles::close(FileHandle file) {
  if (file != kNewFile) {
    if (file == old_file_) {
      old_file_ = -1;
    }
    return PredictingFiles::close(file);
  }
  if (made_ < 0) {
    return code::kNone;
  }
  Finished finished = finish_made(folder(), made_, made_name_);
  made_ = -1;
  if (!finished.problem.empty()) {
    problem_ = std::move(finished.problem);
  }
  return finished.failure;
}

}  // namespace cnfconv::upgrade
