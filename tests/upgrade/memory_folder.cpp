#include "memory_folder.h"

#include <algorithm>

namespace cnfconv::upgrade::testing {
namespace {

constexpr std::uint64_t kDevice = 7;
const std::string kIoError = "Input/output error";

Change failure(Change::Failure kind, std::string problem) {
  return {kind, std::move(problem), static_cast<FailureCode>(162)};
}

}  // namespace

void MemoryFolder::put(const std::string& name, Bytes bytes) {
  names_[name] = std::make_shared<File>(File{std::move(bytes), next_index_++});
}

std::map<std::string, Bytes> MemoryFolder::contents() const {
  std::map<std::string, Bytes> out;
  for (const auto& [name, file] : names_) {
    out[name] = file->bytes;
  }
  return out;
}

bool MemoryFolder::allowed(Call call) {
  const bool fails = fail_at_.contains(calls_.size());
  calls_.push_back(call);
  return !fails;
}

void MemoryFolder::changed() const {
  if (after_change) {
    after_change(*this);
  }
}

FileHandle MemoryFolder::take(Open open) {
  open_.emplace_back(std::move(open));
  return static_cast<FileHandle>(open_.size() - 1);
}

NameFacts MemoryFolder::facts(std::string_view name) {
  NameFacts facts;
  const auto found = names_.find(name);
  if (found != names_.end()) {
    facts.kind = FileKind::kRegular;
    facts.size = found->second->bytes.size();
    facts.id = {kDevice, found->second->index};
  }
  return facts;
}

OpenPrediction MemoryFolder::open_read(std::string_view name) {
  OpenPrediction outcome;
  const auto found = names_.find(name);
  if (found == names_.end()) {
    outcome.failure = code::kFileNotFound;
    return outcome;
  }
  outcome.way = OpenPrediction::Way::kOpened;
  outcome.kind = FileKind::kRegular;
  outcome.id = {kDevice, found->second->index};
  outcome.file = ReadFile(*this, take({found->second, 0, false}));
  return outcome;
}

CreatePrediction MemoryFolder::predict_create(std::string_view name,
                                              const DistinctFiles& /*distinct*/) {
  CreatePrediction prediction;
  prediction.way =
      names_.contains(name) ? CreatePrediction::Way::kReplaces : CreatePrediction::Way::kCreates;
  return prediction;
}

TransferResult MemoryFolder::read_some(FileHandle file, std::span<std::uint8_t> buffer) {
  Open& open = *open_.at(static_cast<std::size_t>(file));
  const Bytes& bytes = open.file->bytes;
  const std::size_t n =
      std::min(buffer.size(), bytes.size() - std::min(open.position, bytes.size()));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(open.position), n, buffer.begin());
  open.position += n;
  return {n, code::kNone, false};
}

std::uint64_t MemoryFolder::size_of(FileHandle file) const {
  return open_.at(static_cast<std::size_t>(file))->file->bytes.size();
}

void MemoryFolder::close(FileHandle file) { open_.at(static_cast<std::size_t>(file)).reset(); }

Change MemoryFolder::lock() {
  return allowed(Call::kLock) ? Change{} : failure(Change::Failure::kFailed, "No locks available");
}

MadeFile MemoryFolder::make_file(std::string_view name, std::string_view /*like*/) {
  MadeFile made;
  if (!allowed(Call::kMake)) {
    made.change = failure(Change::Failure::kFailed, "No space left on device");
    return made;
  }
  if (names_.contains(name)) {
    made.change = failure(Change::Failure::kExists, "File exists");
    return made;
  }
  auto file = std::make_shared<File>(File{{}, next_index_++});
  names_[std::string(name)] = file;
  made.id = {kDevice, file->index};
  made.handle = take({file, 0, true});
  changed();
  return made;
}

TransferResult MemoryFolder::write_made(FileHandle file, std::span<const std::uint8_t> bytes) {
  if (!allowed(Call::kWrite)) {
    return {0, static_cast<FailureCode>(160), false};
  }
  Open& open = *open_.at(static_cast<std::size_t>(file));
  open.file->bytes.insert(open.file->bytes.end(), bytes.begin(), bytes.end());
  changed();
  return {bytes.size(), code::kNone, false};
}

Change MemoryFolder::sync_made(FileHandle /*file*/) {
  return allowed(Call::kSyncFile) ? Change{} : failure(Change::Failure::kFailed, kIoError);
}

Change MemoryFolder::close_made(FileHandle file) {
  open_.at(static_cast<std::size_t>(file)).reset();
  return allowed(Call::kClose) ? Change{} : failure(Change::Failure::kFailed, kIoError);
}

Change MemoryFolder::link(std::string_view existing, std::string_view name) {
  if (!allowed(Call::kLink)) {
    return failure(Change::Failure::kFailed, kIoError);
  }
  if (!hard_links_) {
    return failure(Change::Failure::kNoHardLinks, "Operation not permitted");
  }
  const auto found = names_.find(existing);
  if (found == names_.end()) {
    return failure(Change::Failure::kFailed, "No such file or directory");
  }
  if (names_.contains(name)) {
    return failure(Change::Failure::kExists, "File exists");
  }
  names_[std::string(name)] = found->second;
  changed();
  return {};
}

Change MemoryFolder::rename(std::string_view from, std::string_view to, bool replace) {
  if (!allowed(Call::kRename)) {
    return failure(Change::Failure::kFailed, kIoError);
  }
  const auto found = names_.find(from);
  if (found == names_.end()) {
    return failure(Change::Failure::kFailed, "No such file or directory");
  }
  if (!replace && names_.contains(to)) {
    return failure(Change::Failure::kExists, "File exists");
  }
  auto file = found->second;
  names_.erase(found);
  names_[std::string(to)] = std::move(file);
  changed();
  return {};
}

Change MemoryFolder::remove(std::string_view name, const FileId& id) {
  if (!allowed(Call::kRemove)) {
    return failure(Change::Failure::kFailed, kIoError);
  }
  const auto found = names_.find(name);
  if (found == names_.end() || FileId{kDevice, found->second->index} != id) {
    return failure(Change::Failure::kFailed, "Stale file handle");
  }
  names_.erase(found);
  changed();
  return {};
}

Change MemoryFolder::sync() {
  return allowed(Call::kSyncFolder) ? Change{} : failure(Change::Failure::kFailed, kIoError);
}

}  // namespace cnfconv::upgrade::testing
