#include "engine/run_files.h"

#include <algorithm>

#include "conversion/dialogue.h"
#include "output/cat.h"

namespace cnfconv::upgrade {

std::string short_write_text(const Folder& folder, std::string_view name, std::size_t written,
                             std::size_t size) {
  std::string text = cat(name, ": the write took ", std::to_string(written), " of ",
                         std::to_string(size), " bytes");
  if (const std::uint64_t limit = folder.size_limit(); limit < size) {
    text += cat(" (the file size limit is ", counted(limit, "byte", "bytes"), ")");
  }
  return text;
}

Finished close_made(Folder& folder, FileHandle file, std::string_view name) {
  if (const Change closed = folder.close_made(file); !closed.done()) {
    return {cat(name, " cannot be closed: ", closed.problem), closed.failure_code};
  }
  return {};
}

Finished finish_made(Folder& folder, FileHandle file, std::string_view name) {
  const Change synced = folder.sync_made(file);
  Finished closed = close_made(folder, file, name);
  if (!synced.done()) {
    return {cat(name, " cannot be synced: ", synced.problem), synced.failure_code};
  }
  return closed;
}

RunFiles::RunFiles(Folder& folder, std::string_view old_name, std::string_view made, Made how)
    : PredictingFiles(folder), old_name_(old_name), made_name_(made), how_(how) {}

RunFiles::~RunFiles() {
  if (made_ >= 0) {
    (void)folder().close_made(made_);
  }
}

OpenResult RunFiles::open_read(std::string_view name) {
  const bool old = name == text::kOldFileName;
  const OpenResult opened = PredictingFiles::open_read(old ? std::string_view(old_name_) : name);
  if (old && opened.handle >= 0) {
    read_id_ = open_id(opened.handle);
    old_file_ = opened.handle;
  }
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
OpenResult RunFiles::create(std::string_view /*name*/, const DistinctFrom& distinct) {
  written_ = 0;
  if (how_ == Made::kForeseen) {
    if (const Change made = folder().foresee_make(made_name_); !made.done()) {
      problem_ = cat(made_name_, " cannot be made: ", made.problem);
      return {-1, made.failure_code};
    }
  }
  if (how_ == Made::kInMemory || how_ == Made::kForeseen) {
    bytes_.clear();
    return {kNewFile, code::kNone};
  }
  static const ReadFile kNone;
  const ReadFile* like = open_file(distinct.open_file);
  const MadeFile made = folder().make_file(made_name_, like != nullptr ? *like : kNone);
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
  TransferResult result;
  if (how_ == Made::kInMemory || how_ == Made::kForeseen) {
    // As the system would take it: up to the file size limit.
    const std::uint64_t limit = folder().size_limit();
    const std::uint64_t room = limit - std::min<std::uint64_t>(limit, written_);
    result.count = static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes.size()));
    bytes_.insert(bytes_.end(), bytes.begin(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(result.count));
  } else {
    result = folder().write_made(made_, bytes);
  }
  if (result.failure != code::kNone || result.count < bytes.size()) {
    problem_ = short_write_text(folder(), made_name_, result.count, bytes.size());
  }
  written_ += result.count;
  return result;
}

// The run closes the new file once it holds the whole record; where asked,
// its bytes are put on the medium first, and a failure of either fails the
// close.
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
  Finished finished = how_ == Made::kSyncedFile ? finish_made(folder(), made_, made_name_)
                                                : close_made(folder(), made_, made_name_);
  made_ = -1;
  if (!finished.problem.empty()) {
    problem_ = std::move(finished.problem);
  }
  return finished.failure;
}

}  // namespace cnfconv::upgrade
