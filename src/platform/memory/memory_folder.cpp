#include "platform/memory/memory_folder.h"

#include <algorithm>
#include <utility>

namespace cnfconv::platform {
namespace {

constexpr std::uint64_t kDevice = 1;  // the one "disk" of the folder

// What the system says of a fault the medium had.
const std::string kIoError = "Input/output error";

FileId id_of(const MemoryFile& file) { return {kDevice, file.serial}; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A change the folder refuses, with what the system would say, and the code
// cnfconv's own file operation of the kind would give.
Change refusal(Change::Failure kind, std::string problem) {
  return {kind, std::move(problem), code::kAccessDenied};
}

// A change the medium fails (fail_calls()).
Change fault(std::string problem) {
  return {Change::Failure::kFailed, std::move(problem), static_cast<FailureCode>(162)};
}

Change changed_since() {
  return refusal(Change::Failure::kChanged, "another file has the name now");
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return upper(x) == upper(y); });
}

MemoryFolder::MemoryFolder(Settings settings, const FolderState& state) : settings_(settings) {
  std::map<std::uint64_t, std::shared_ptr<MemoryContent>> contents;
  for (const auto& [name, held] : state) {
    auto& content = contents[held.index];
    if (content == nullptr) {
      content = std::make_shared<MemoryContent>(MemoryContent{held.bytes, held.bytes, held.owner});
    }
    MemoryFile& file = files_.emplace_back();
    file.name = name;
    file.serial = held.index;
    file.content = content;
    next_serial_ = std::max(next_serial_, held.index + 1);
  }
  synced_names_ = files_;
}

bool MemoryFolder::same(std::string_view a, std::string_view b) const {
  return settings_.case_sensitive ? a == b : same_name(a, b);
}

MemoryFile& MemoryFolder::add(std::string name, Bytes bytes, double modified, std::uint32_t owner) {
  MemoryFile& file = files_.emplace_back();
  file.name = std::move(name);
  file.modified = modified;
  file.serial = next_serial_++;
  file.content = std::make_shared<MemoryContent>(MemoryContent{std::move(bytes), {}, owner});
  return file;
}

bool MemoryFolder::put(std::string name, Bytes bytes, double modified) {
  const std::size_t at = index_of(name);
  const bool replaced = at != files_.size();
  if (replaced) {
    const std::string gone = files_[at].name;
    files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(at));
    std::erase_if(synced_names_, [&](const MemoryFile& f) { return same(f.name, gone); });
  }
  MemoryFile& file = add(std::move(name), std::move(bytes), modified, settings_.user);
  file.content->synced = file.content->bytes;
  synced_names_.push_back(file);
  return replaced;
}

bool MemoryFolder::put_as(std::uint32_t owner, std::string name, Bytes bytes) {
  const bool replaced = put(std::move(name), std::move(bytes));
  files_.back().content->owner = owner;
  return replaced;
}

void MemoryFolder::clear() {
  files_.clear();
  synced_names_.clear();
  pending_.clear();
  open_.clear();
}

std::size_t MemoryFolder::index_of(std::string_view name) const {
  return static_cast<std::size_t>(
      std::find_if(files_.begin(), files_.end(),
                   [&](const MemoryFile& f) { return same(f.name, name); }) -
      files_.begin());
}

std::size_t MemoryFolder::chosen(std::string_view name) const {
  const std::size_t at = index_of(name);
  return at < files_.size() && files_[at].made ? files_.size() : at;
}

bool MemoryFolder::still(const Named& file) const {
  const std::size_t at = index_of(file.name);
  return at != files_.size() && id_of(files_[at]) == file.id;
}

const MemoryFile* MemoryFolder::find(std::string_view name) const {
  const std::size_t at = index_of(name);
  return at == files_.size() ? nullptr : &files_[at];
}

std::map<std::string, Bytes> MemoryFolder::contents() const {
  std::map<std::string, Bytes> out;
  for (const MemoryFile& file : files_) {
    out[file.name] = file.bytes();
  }
  return out;
}

FolderState MemoryFolder::state() const {
  FolderState out;
  for (const MemoryFile& file : files_) {
    out[file.name] = {file.serial, file.bytes(), file.content->owner};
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
    std::vector<MemoryFile> names = synced_names_;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      if ((subset & (std::size_t{1} << i)) == 0) {
        continue;
      }
      for (const auto& binding : pending_[i]) {
        std::erase_if(names, [&](const MemoryFile& f) { return same(f.name, binding.first); });
        if (binding.second) {
          names.push_back(*binding.second);
        }
      }
    }
    std::vector<const MemoryContent*> torn;
    for (const MemoryFile& file : names) {
      const MemoryContent* content = file.content.get();
      if (content->bytes != content->synced &&
          std::find(torn.begin(), torn.end(), content) == torn.end()) {
        torn.push_back(content);
      }
    }
    std::size_t variants = 1;
    for (std::size_t i = 0; i < torn.size(); ++i) {
      variants *= 3;
    }
    for (std::size_t variant = 0; variant < variants; ++variant) {
      std::map<const MemoryContent*, Bytes> kept;
      std::size_t rest = variant;
      for (const MemoryContent* content : torn) {
        const std::size_t way = rest % 3;
        rest /= 3;
        const std::size_t half =
            std::min((content->synced.size() + content->bytes.size()) / 2, content->bytes.size());
        kept[content] = way == 0 ? content->synced
                        : way == 1
                            ? Bytes(content->bytes.begin(),
                                    content->bytes.begin() + static_cast<std::ptrdiff_t>(half))
                            : content->bytes;
      }
      FolderState state;
      for (const MemoryFile& file : names) {
        const auto found = kept.find(file.content.get());
        state[file.name] = {file.serial, found != kept.end() ? found->second : file.content->synced,
                            file.content->owner};
      }
      if (std::find(out.begin(), out.end(), state) == out.end()) {
        out.push_back(std::move(state));
      }
    }
  }
  return out;
}

bool MemoryFolder::settled() const {
  return pending_.empty() && std::all_of(files_.begin(), files_.end(), [](const MemoryFile& f) {
           return f.content->bytes == f.content->synced;
         });
}

bool MemoryFolder::allowed(Call call) {
  const bool fails = fail_at_.contains(calls_.size());
  calls_.push_back(call);
  return !fails;
}

void MemoryFolder::note(Pending names) { pending_.push_back(std::move(names)); }

void MemoryFolder::changed() const {
  if (after_change) {
    after_change(*this);
  }
}

FileHandle MemoryFolder::take(const MemoryFile& file, bool writes) {
  open_.push_back({file.serial, writes, 0, true, file.content});
  return static_cast<FileHandle>(open_.size() - 1);
}

const MemoryFolder::OpenFile* MemoryFolder::open_file(FileHandle file) const {
  if (file < 0 || static_cast<std::size_t>(file) >= open_.size() ||
      !open_[static_cast<std::size_t>(file)].open) {
    return nullptr;
  }
  return &open_[static_cast<std::size_t>(file)];
}

MemoryFolder::OpenFile* MemoryFolder::open_file(FileHandle file) {
  return const_cast<OpenFile*>(std::as_const(*this).open_file(file));
}

// The run's files.

OpenResult MemoryFolder::open_read(std::string_view name) {
  const std::size_t at = index_of(name);
  if (at == files_.size()) {
    return {-1, code::kFileNotFound};
  }
  return {take(files_[at], false), code::kNone};
}

// A file the run holds open, or the table it reads by name, is never cut.
OpenResult MemoryFolder::create(std::string_view name, const DistinctFrom& distinct) {
  std::size_t at = index_of(name);
  const OpenFile* held = open_file(distinct.open_file);
  if ((held != nullptr && at != files_.size() && held->file == files_[at].serial) ||
      (!distinct.name.empty() && same(name, distinct.name))) {
    return {-1, code::kAccessDenied};
  }
  if (at == files_.size()) {
    add(std::string(name), {}, 0, settings_.user);
    at = files_.size() - 1;
  }
  files_[at].content->bytes.clear();
  files_[at].made = true;
  return {take(files_[at], true), code::kNone};
}

TransferResult MemoryFolder::read_some(FileHandle file, std::span<std::uint8_t> buffer) {
  OpenFile* f = open_file(file);
  if (f == nullptr) {
    return {0, code::kAccessDenied};
  }
  const Bytes& bytes = f->content->bytes;
  const std::size_t n = std::min(buffer.size(), bytes.size() - std::min(f->position, bytes.size()));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(f->position), n, buffer.begin());
  f->position += n;
  return {n, code::kNone};
}

TransferResult MemoryFolder::write(FileHandle file, std::span<const std::uint8_t> bytes) {
  OpenFile* f = open_file(file);
  if (f == nullptr || !f->writes) {
    return {0, code::kAccessDenied};
  }
  Bytes& out = f->content->bytes;
  out.resize(std::max(out.size(), f->position + bytes.size()));
  std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(f->position));
  f->position += bytes.size();
  return {bytes.size(), code::kNone};
}

FailureCode MemoryFolder::close(FileHandle file) {
  if (OpenFile* f = open_file(file)) {
    f->open = false;
  }
  return code::kNone;
}

// The look.

NameFacts MemoryFolder::facts(std::string_view name) {
  NameFacts facts;
  if (const std::size_t at = chosen(name); at != files_.size()) {
    facts.kind = FileKind::kRegular;
    facts.size = files_[at].bytes().size();
    facts.id = id_of(files_[at]);
    facts.owner = files_[at].content->owner;
  }
  return facts;
}

OpenPrediction MemoryFolder::foresee_open(std::string_view name) {
  OpenPrediction outcome;
  const std::size_t at = chosen(name);
  if (at == files_.size()) {
    outcome.failure = code::kFileNotFound;
    outcome.problem = "No such file or directory";
    return outcome;
  }
  outcome.way = OpenPrediction::Way::kOpened;
  outcome.kind = FileKind::kRegular;
  outcome.id = id_of(files_[at]);
  outcome.owner = files_[at].content->owner;
  outcome.file = ReadFile(*this, take(files_[at], false));
  return outcome;
}

// As the run's create: refused for a file the run reads, else a file of
// the folder's own.
CreatePrediction MemoryFolder::predict_create(std::string_view name,
                                              const DistinctFiles& distinct) {
  const std::size_t at = chosen(name);
  if (distinct.open_file != nullptr && at != files_.size() &&
      *distinct.open_file == id_of(files_[at])) {
    return refused_as_other_name(distinct.open_name);
  }
  if (!distinct.name.empty() && same(name, distinct.name)) {
    return refused_as_other_name(distinct.name);
  }
  return {};
}

std::uint64_t MemoryFolder::size_of(FileHandle file) const {
  const OpenFile* f = open_file(file);
  return f == nullptr ? 0 : f->content->bytes.size();
}

// The changes.

Change MemoryFolder::lock(std::chrono::milliseconds /*wait*/) {
  if (!allowed(Call::kLock)) {
    return fault("No locks available");
  }
  return held_elsewhere_
             ? Change{Change::Failure::kBusy, "Resource temporarily unavailable", code::kNone}
             : Change{};
}

// The file is the user's; the owner of `like` where the user may give it
// away (root).
MadeFile MemoryFolder::make_file(std::string_view name, const ReadFile& like) {
  MadeFile made;
  if (!allowed(Call::kMake)) {
    made.change = fault("No space left on device");
    return made;
  }
  if (index_of(name) != files_.size()) {
    made.change = refusal(Change::Failure::kExists, "File exists");
    return made;
  }
  if (mirror_ != nullptr) {
    if (Change mirrored = mirror_->make_file(name); !mirrored.done()) {
      made.change = std::move(mirrored);
      return made;
    }
  }
  std::uint32_t owner = settings_.user;
  if (const OpenFile* model = open_file(like.handle());
      like.is_open() && model != nullptr && settings_.user == 0) {
    owner = model->content->owner;
  }
  const MemoryFile& file = add(std::string(name), {}, 0, owner);
  note({{file.name, file}});
  made.id = id_of(file);
  made.handle = take(file, true);
  changed();
  return made;
}

TransferResult MemoryFolder::write_made(FileHandle file, std::span<const std::uint8_t> bytes) {
  if (!allowed(Call::kWrite)) {
    return {0, code::kWriteFault, false};
  }
  OpenFile* f = open_file(file);
  if (f == nullptr || !f->writes) {
    return {0, code::kAccessDenied};
  }
  if (mirror_ != nullptr) {
    const auto named = std::find_if(files_.begin(), files_.end(),
                                    [f](const MemoryFile& m) { return m.serial == f->file; });
    if (named == files_.end() || !mirror_->write(named->name, bytes).done()) {
      return {0, code::kWriteFault};
    }
  }
  const TransferResult written = write(file, bytes);
  changed();
  return written;
}

Change MemoryFolder::sync_made(FileHandle file) {
  if (!allowed(Call::kSyncFile)) {
    return fault(kIoError);
  }
  if (OpenFile* f = open_file(file)) {
    f->content->synced = f->content->bytes;
  }
  return {};
}

Change MemoryFolder::close_made(FileHandle file) {
  OpenFile* f = open_file(file);
  if (f == nullptr || !f->writes) {
    return refusal(Change::Failure::kFailed, "Bad file descriptor");
  }
  f->open = false;
  if (!allowed(Call::kClose)) {
    return fault(kIoError);
  }
  if (mirror_ != nullptr) {
    const auto named = std::find_if(files_.begin(), files_.end(),
                                    [f](const MemoryFile& m) { return m.serial == f->file; });
    if (named != files_.end()) {
      if (Change closed = mirror_->close(named->name); !closed.done()) {
        closed.failure_code = code::kWriteFault;
        return closed;
      }
    }
  }
  return {};
}

Change MemoryFolder::link(const Named& existing, std::string_view name) {
  if (!allowed(Call::kLink)) {
    return fault(kIoError);
  }
  if (!settings_.hard_links) {
    return refusal(Change::Failure::kNoHardLinks, "a file has one name only here");
  }
  const std::size_t at = index_of(existing.name);
  if (at == files_.size()) {
    return refusal(Change::Failure::kFailed, "No such file or directory");
  }
  if (!still(existing)) {
    return changed_since();
  }
  if (index_of(name) != files_.size()) {
    return refusal(Change::Failure::kExists, "File exists");
  }
  MemoryFile second = files_[at];
  second.name = std::string(name);
  files_.push_back(second);
  note({{second.name, second}});
  changed();
  return {};
}

// Onto an existing file, the name stays as that file has it: to MS-DOS
// both are one name, and a folder on a disk that tells case apart keeps
// one file of it.
Change MemoryFolder::rename(const Named& from, std::string_view to) {
  if (!allowed(Call::kRename)) {
    return fault(kIoError);
  }
  return move(from, to, false);
}

Change MemoryFolder::replace(const Named& from, const Named& to) {
  if (!allowed(Call::kReplace)) {
    return fault(kIoError);
  }
  if (!still(to)) {
    return changed_since();
  }
  return move(from, to.name, true);
}

Change MemoryFolder::move(const Named& from, std::string_view to, bool replace) {
  const std::size_t source = index_of(from.name);
  if (source == files_.size()) {
    return refusal(Change::Failure::kFailed, "No such file or directory");
  }
  if (!still(from)) {
    return changed_since();
  }
  std::size_t target = index_of(to);
  if (target == source) {
    target = files_.size();
  }
  if (target != files_.size() && !replace) {
    return refusal(Change::Failure::kExists, "File exists");
  }
  const std::string name = target == files_.size() ? std::string(to) : files_[target].name;
  if (mirror_ != nullptr) {
    if (Change renamed = mirror_->rename(files_[source].name, name, replace); !renamed.done()) {
      return renamed;
    }
  }
  const std::string was = files_[source].name;
  files_[source].name = name;
  note({{name, files_[source]}, {was, std::nullopt}});
  if (target != files_.size()) {
    files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(target));
  }
  changed();
  return {};
}

Change MemoryFolder::remove(const Named& name) {
  if (!allowed(Call::kRemove)) {
    return fault(kIoError);
  }
  const std::size_t at = index_of(name.name);
  if (at == files_.size()) {
    return refusal(Change::Failure::kFailed, "No such file or directory");
  }
  if (!still(name)) {
    return changed_since();
  }
  if (mirror_ != nullptr) {
    if (Change removed = mirror_->remove(files_[at].name); !removed.done()) {
      return removed;
    }
  }
  note({{files_[at].name, std::nullopt}});
  files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(at));
  changed();
  return {};
}

Change MemoryFolder::sync() {
  if (!allowed(Call::kSyncFolder)) {
    return fault(kIoError);
  }
  synced_names_ = files_;
  pending_.clear();
  return {};
}

std::optional<std::uint64_t> MemoryFolder::file_system() {
  return settings_.one_step ? std::optional<std::uint64_t>(kDevice) : std::nullopt;
}

Change MemoryFolder::sync_file_system() {
  if (!allowed(Call::kSyncFileSystem)) {
    return fault(kIoError);
  }
  synced_names_ = files_;
  pending_.clear();
  for (const MemoryFile& file : files_) {
    file.content->synced = file.content->bytes;
  }
  for (const OpenFile& open : open_) {
    open.content->synced = open.content->bytes;
  }
  return {};
}

Change MemoryFolder::foresee_make(std::string_view /*name*/) { return {}; }

Change MemoryFolder::foresee_link(const Named& existing, std::string_view name) {
  if (!settings_.hard_links) {
    return refusal(Change::Failure::kNoHardLinks, "a file has one name only here");
  }
  if (!still(existing)) {
    return changed_since();
  }
  return index_of(name) != files_.size() ? refusal(Change::Failure::kExists, "File exists")
                                         : Change{};
}

Change MemoryFolder::foresee_rename(const Named& /*from*/, std::string_view to) {
  return index_of(to) != files_.size() ? refusal(Change::Failure::kExists, "File exists")
                                       : Change{};
}

Change MemoryFolder::foresee_replace(const Named& /*from*/, const Named& to) {
  return still(to) ? Change{} : changed_since();
}

Change MemoryFolder::foresee_remove(const Named& name) {
  return still(name) ? Change{} : changed_since();
}

}  // namespace cnfconv::platform
