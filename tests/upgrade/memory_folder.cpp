#include "memory_folder.h"

#include <algorithm>

namespace cnfconv::upgrade::testing {
namespace {

constexpr std::uint64_t kDevice = 7;
const std::string kIoError = "Input/output error";

Change failure(Change::Failure kind, std::string problem) {
  return {kind, std::move(problem), static_cast<FailureCode>(162)};
}

Change changed_since() { return failure(Change::Failure::kChanged, "Stale file handle"); }

}  // namespace

MemoryFolder::MemoryFolder(Settings settings, const FolderState& state) : settings_(settings) {
  std::map<std::uint64_t, std::shared_ptr<File>> files;
  for (const auto& [name, held] : state) {
    auto& file = files[held.index];
    if (file == nullptr) {
      file = std::make_shared<File>(File{held.bytes, held.bytes, held.index, held.owner});
    }
    names_[name] = file;
    next_index_ = std::max(next_index_, held.index + 1);
  }
  synced_names_ = names_;
}

void MemoryFolder::put(const std::string& name, const Bytes& bytes, std::uint32_t owner) {
  auto file = std::make_shared<File>(File{bytes, bytes, next_index_++, owner});
  names_[name] = file;
  synced_names_[name] = std::move(file);
}

std::map<std::string, Bytes> MemoryFolder::contents() const {
  std::map<std::string, Bytes> out;
  for (const auto& [name, file] : names_) {
    out[name] = file->bytes;
  }
  return out;
}

FolderState MemoryFolder::state() const {
  FolderState out;
  for (const auto& [name, file] : names_) {
    out[name] = {file->index, file->bytes, file->owner};
  }
  return out;
}

// Every subset of the changes of names made since the last sync, in the
// order they were made, on what the medium holds; then, for each file whose
// bytes were not all synced, its synced bytes, half of the rest, or all.
std::vector<FolderState> MemoryFolder::crash_states() const {
  std::vector<FolderState> out;
  const std::size_t subsets = std::size_t{1} << pending_.size();
  for (std::size_t subset = 0; subset < subsets; ++subset) {
    Names names = synced_names_;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      if ((subset & (std::size_t{1} << i)) == 0) {
        continue;
      }
      for (const auto& [name, file] : pending_[i]) {
        if (file == nullptr) {
          names.erase(name);
        } else {
          names[name] = file;
        }
      }
    }
    std::vector<std::shared_ptr<File>> torn;
    for (const auto& [name, file] : names) {
      if (file->bytes != file->synced && std::find(torn.begin(), torn.end(), file) == torn.end()) {
        torn.push_back(file);
      }
    }
    std::size_t variants = 1;
    for (std::size_t i = 0; i < torn.size(); ++i) {
      variants *= 3;
    }
    for (std::size_t variant = 0; variant < variants; ++variant) {
      std::map<const File*, Bytes> kept;
      std::size_t rest = variant;
      for (const auto& file : torn) {
        const std::size_t way = rest % 3;
        rest /= 3;
        const std::size_t half = (file->synced.size() + file->bytes.size()) / 2;
        kept[file.get()] =
            way == 0   ? file->synced
            : way == 1 ? Bytes(file->bytes.begin(),
                               file->bytes.begin() +
                                   static_cast<std::ptrdiff_t>(std::min(half, file->bytes.size())))
                       : file->bytes;
      }
      FolderState state;
      for (const auto& [name, file] : names) {
        const auto found = kept.find(file.get());
        state[name] = {file->index, found != kept.end() ? found->second : file->synced,
                       file->owner};
      }
      if (std::find(out.begin(), out.end(), state) == out.end()) {
        out.push_back(std::move(state));
      }
    }
  }
  return out;
}

bool MemoryFolder::settled() const {
  return pending_.empty() && std::all_of(names_.begin(), names_.end(), [](const auto& named) {
           return named.second->bytes == named.second->synced;
         });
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

void MemoryFolder::note(Pending names) {
  for (const auto& [name, file] : names) {
    if (file == nullptr) {
      names_.erase(name);
    } else {
      names_[name] = file;
    }
  }
  pending_.push_back(std::move(names));
}

bool MemoryFolder::still(const Named& file) const {
  const auto found = names_.find(file.name);
  return found != names_.end() && FileId{kDevice, found->second->index} == file.id;
}

NameFacts MemoryFolder::facts(std::string_view name) {
  NameFacts facts;
  const auto found = names_.find(name);
  if (found != names_.end()) {
    facts.kind = FileKind::kRegular;
    facts.size = found->second->bytes.size();
    facts.id = {kDevice, found->second->index};
    facts.owner = found->second->owner;
  }
  return facts;
}

OpenPrediction MemoryFolder::foresee_open(std::string_view name) {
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

FailureCode MemoryFolder::close(FileHandle file) {
  open_.at(static_cast<std::size_t>(file)).reset();
  return code::kNone;
}

OpenResult MemoryFolder::open_read(std::string_view name) {
  const auto found = names_.find(name);
  if (found == names_.end()) {
    return {-1, code::kFileNotFound};
  }
  return {take({found->second, 0, false}), code::kNone};
}

OpenResult MemoryFolder::create(std::string_view name, const DistinctFrom& /*distinct*/) {
  auto& file = names_[std::string(name)];
  if (file == nullptr) {
    file = std::make_shared<File>(File{{}, {}, next_index_++, settings_.user});
  }
  file->bytes.clear();
  return {take({file, 0, true}), code::kNone};
}

TransferResult MemoryFolder::write(FileHandle file, std::span<const std::uint8_t> bytes) {
  Open& open = *open_.at(static_cast<std::size_t>(file));
  open.file->bytes.insert(open.file->bytes.end(), bytes.begin(), bytes.end());
  return {bytes.size(), code::kNone, false};
}

Change MemoryFolder::lock(std::chrono::milliseconds /*wait*/) {
  if (!allowed(Call::kLock)) {
    return failure(Change::Failure::kFailed, "No locks available");
  }
  return held_elsewhere_ ? failure(Change::Failure::kBusy, "Resource temporarily unavailable")
                         : Change{};
}

// The file is the run's; the owner of `like` where the run may give it
// away (root), else the run's own.
MadeFile MemoryFolder::make_file(std::string_view name, const ReadFile& like) {
  MadeFile made;
  if (!allowed(Call::kMake)) {
    made.change = failure(Change::Failure::kFailed, "No space left on device");
    return made;
  }
  if (names_.contains(name)) {
    made.change = failure(Change::Failure::kExists, "File exists");
    return made;
  }
  std::uint32_t owner = settings_.user;
  if (like.is_open() && settings_.user == 0) {
    owner = open_.at(static_cast<std::size_t>(like.handle()))->file->owner;
  }
  auto file = std::make_shared<File>(File{{}, {}, next_index_++, owner});
  note({{std::string(name), file}});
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

Change MemoryFolder::sync_made(FileHandle file) {
  if (!allowed(Call::kSyncFile)) {
    return failure(Change::Failure::kFailed, kIoError);
  }
  File& made = *open_.at(static_cast<std::size_t>(file))->file;
  made.synced = made.bytes;
  return {};
}

Change MemoryFolder::close_made(FileHandle file) {
  open_.at(static_cast<std::size_t>(file)).reset();
  return allowed(Call::kClose) ? Change{} : failure(Change::Failure::kFailed, kIoError);
}

Change MemoryFolder::link(const Named& existing, std::string_view name) {
  if (!allowed(Call::kLink)) {
    return failure(Change::Failure::kFailed, kIoError);
  }
  if (!settings_.hard_links) {
    return failure(Change::Failure::kNoHardLinks, "Operation not permitted");
  }
  const auto found = names_.find(existing.name);
  if (found == names_.end()) {
    return failure(Change::Failure::kFailed, "No such file or directory");
  }
  if (!still(existing)) {
    return changed_since();
  }
  if (names_.contains(name)) {
    return failure(Change::Failure::kExists, "File exists");
  }
  note({{std::string(name), found->second}});
  changed();
  return {};
}

Change MemoryFolder::rename(const Named& from, std::string_view to) {
  if (!allowed(Call::kRename)) {
    return failure(Change::Failure::kFailed, kIoError);
  }
  const auto found = names_.find(from.name);
  if (found == names_.end()) {
    return failure(Change::Failure::kFailed, "No such file or directory");
  }
  if (!still(from)) {
    return changed_since();
  }
  if (names_.contains(to)) {
    return failure(Change::Failure::kExists, "File exists");
  }
  note({{std::string(to), found->second}, {std::string(from.name), nullptr}});
  changed();
  return {};
}

Change MemoryFolder::replace(const Named& from, const Named& to) {
  if (!allowed(Call::kReplace)) {
    return failure(Change::Failure::kFailed, kIoError);
  }
  const auto found = names_.find(from.name);
  if (found == names_.end()) {
    return failure(Change::Failure::kFailed, "No such file or directory");
  }
  if (!still(from) || !still(to)) {
    return changed_since();
  }
  note({{std::string(to.name), found->second}, {std::string(from.name), nullptr}});
  changed();
  return {};
}

Change MemoryFolder::remove(const Named& name) {
  if (!allowed(Call::kRemove)) {
    return failure(Change::Failure::kFailed, kIoError);
  }
  if (!still(name)) {
    return changed_since();
  }
  note({{std::string(name.name), nullptr}});
  changed();
  return {};
}

Change MemoryFolder::sync() {
  if (!allowed(Call::kSyncFolder)) {
    return failure(Change::Failure::kFailed, kIoError);
  }
  synced_names_ = names_;
  pending_.clear();
  return {};
}

std::optional<std::uint64_t> MemoryFolder::file_system() {
  return settings_.one_step ? std::optional<std::uint64_t>(kDevice) : std::nullopt;
}

Change MemoryFolder::sync_file_system() {
  if (!allowed(Call::kSyncFileSystem)) {
    return failure(Change::Failure::kFailed, kIoError);
  }
  synced_names_ = names_;
  pending_.clear();
  for (const auto& [name, file] : names_) {
    file->synced = file->bytes;
  }
  for (const auto& open : open_) {
    if (open) {
      open->file->synced = open->file->bytes;
    }
  }
  return {};
}

Change MemoryFolder::foresee_make(std::string_view /*name*/) { return {}; }

Change MemoryFolder::foresee_link(const Named& existing, std::string_view name) {
  if (!settings_.hard_links) {
    return failure(Change::Failure::kNoHardLinks, "Operation not permitted");
  }
  if (!still(existing)) {
    return changed_since();
  }
  return names_.contains(name) ? failure(Change::Failure::kExists, "File exists") : Change{};
}

Change MemoryFolder::foresee_rename(const Named& /*from*/, std::string_view to) {
  return names_.contains(to) ? failure(Change::Failure::kExists, "File exists") : Change{};
}

Change MemoryFolder::foresee_replace(const Named& /*from*/, const Named& to) {
  return still(to) ? Change{} : changed_since();
}

Change MemoryFolder::foresee_remove(const Named& name) {
  return still(name) ? Change{} : changed_since();
}

}  // namespace cnfconv::upgrade::testing
