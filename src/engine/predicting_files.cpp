#include "engine/predicting_files.h"

#include <algorithm>
#include <utility>

namespace cnfconv::check {

FileHandle PredictingFiles::take(Slot slot) {
  auto* const free = std::find_if(slots_.begin(), slots_.end(),
                                  [](const Slot& slot) { return slot.use == Use::kFree; });
  if (free == slots_.end()) {
    return -1;  // a run holds three files at most
  }
  *free = std::move(slot);
  return static_cast<FileHandle>(free - slots_.begin());
}

PredictingFiles::Slot* PredictingFiles::slot_of(FileHandle file) {
  if (file < 0 || static_cast<std::size_t>(file) >= slots_.size() ||
      slots_[static_cast<std::size_t>(file)].use == Use::kFree) {
    return nullptr;
  }
  return &slots_[static_cast<std::size_t>(file)];
}

const PredictingFiles::Slot* PredictingFiles::slot_of(FileHandle file) const {
  return const_cast<PredictingFiles*>(this)->slot_of(file);
}

const ReadFile* PredictingFiles::open_file(FileHandle file) const {
  const Slot* slot = slot_of(file);
  return slot != nullptr && slot->use == Use::kFile ? &slot->file : nullptr;
}

std::optional<FileId> PredictingFiles::open_id(FileHandle file) const {
  const Slot* slot = slot_of(file);
  return slot != nullptr && slot->use != Use::kNew ? std::optional<FileId>(slot->id) : std::nullopt;
}

OpenResult PredictingFiles::open_read(std::string_view name) {
  OpenPrediction opened = folder_.foresee_open(name);
  switch (opened.way) {
    case OpenPrediction::Way::kFailed:
      return {-1, opened.failure};
    case OpenPrediction::Way::kUnknown:
      throw Unpredictable{std::string(name), opened.kind, true};
    case OpenPrediction::Way::kWaits:
      return {take({Use::kWaits, {}, opened.id, std::string(name), opened.owner}), code::kNone};
    case OpenPrediction::Way::kOpened:
      break;
  }
  return {take({Use::kFile, std::move(opened.file), opened.id, std::string(name), opened.owner}),
          code::kNone};
}

CreatePrediction PredictingFiles::predict(std::string_view name,
                                          const DistinctFrom& distinct) const {
  const Slot* open = slot_of(distinct.open_file);
  const DistinctFiles files{open != nullptr ? &open->id : nullptr,
                            open != nullptr ? std::string_view(open->name) : std::string_view(),
                            distinct.name, open != nullptr ? open->owner : std::nullopt};
  return folder_.predict_create(name, files);
}

OpenResult PredictingFiles::create(std::string_view name, const DistinctFrom& distinct) {
  const CreatePrediction prediction = predict(name, distinct);
  switch (prediction.way) {
    case CreatePrediction::Way::kRefused:
      return {-1, prediction.failure};
    case CreatePrediction::Way::kUnknown:
      throw Unpredictable{std::string(name), FileKind::kMissing, true};
    default:
      break;
  }
  new_made_ = true;
  new_bytes_.clear();
  return {take({Use::kNew, {}, {}, std::string(name), std::nullopt}), code::kNone};
}

TransferResult PredictingFiles::read_some(FileHandle file, std::span<std::uint8_t> buffer) {
  Slot* slot = slot_of(file);
  if (slot == nullptr || slot->use == Use::kNew) {
    return {0, code::kNone, false};  // no file the run reads; it never reads these
  }
  if (slot->use == Use::kWaits) {
    throw Unpredictable{slot->name, FileKind::kFifo, false};  // nothing is read from a FIFO here
  }
  return slot->file.read_some(buffer);
}

std::uint64_t PredictingFiles::skip_zeros(FileHandle file) {
  const Slot* slot = slot_of(file);
  return slot != nullptr && slot->use == Use::kFile ? slot->file.skip_hole() : 0;
}

// The medium is taken to hold the record; the file size limit of this
// process, which cnfconv's would share, is kept to.
TransferResult PredictingFiles::write(FileHandle file, std::span<const std::uint8_t> bytes) {
  const Slot* slot = slot_of(file);
  if (slot == nullptr || slot->use != Use::kNew) {
    return {0, code::kAccessDenied, false};  // the old files are open for reading only
  }
  const std::uint64_t limit = folder_.size_limit();
  const std::uint64_t room = limit - std::min<std::uint64_t>(limit, new_bytes_.size());
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes.size()));
  new_bytes_.insert(new_bytes_.end(), bytes.begin(),
                    bytes.begin() + static_cast<std::ptrdiff_t>(count));
  return {count, code::kNone, false};
}

FailureCode PredictingFiles::close(FileHandle file) {
  Slot* slot = slot_of(file);
  if (slot != nullptr) {
    *slot = Slot{};
  }
  return code::kNone;
}

std::optional<std::size_t> PredictingFiles::new_file_size() const {
  if (!new_made_) {
    return std::nullopt;
  }
  return new_bytes_.size();
}

}  // namespace cnfconv::check
