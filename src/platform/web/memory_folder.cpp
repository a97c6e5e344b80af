#include "platform/web/memory_folder.h"

#include <algorithm>
#include <utility>

namespace cnfconv::platform {
namespace {

constexpr std::uint64_t kDevice = 1;  // the one "disk" of the page

FileId id_of(const MemoryFile& file) { return {kDevice, file.serial}; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A change the folder refuses, with what the system would say, and the code
// cnfconv's own file operation of the kind would give.
Change refusal(Change::Failure kind, std::string problem) {
  return {kind, std::move(problem), code::kAccessDenied};
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return upper(x) == upper(y); });
}

MemoryFile& MemoryFolder::add(std::string name, std::vector<std::uint8_t> bytes, double modified) {
  MemoryFile& file = files_.emplace_back();
  file.name = std::move(name);
  file.data = std::move(bytes);
  file.modified = modified;
  file.serial = next_serial_++;
  return file;
}

bool MemoryFolder::put(std::string name, std::vector<std::uint8_t> bytes, double modified) {
  const std::size_t at = index_of(name);
  const bool replaced = at != files_.size();
  if (replaced) {
    files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  add(std::move(name), std::move(bytes), modified);
  return replaced;
}

void MemoryFolder::clear() {
  files_.clear();
  open_.clear();
}

std::size_t MemoryFolder::index_of(std::string_view name) const {
  return static_cast<std::size_t>(
      std::find_if(files_.begin(), files_.end(),
                   [name](const MemoryFile& f) { return same_name(f.name, name); }) -
      files_.begin());
}

std::size_t MemoryFolder::chosen(std::string_view name) const {
  const std::size_t at = index_of(name);
  return at < files_.size() && files_[at].made ? files_.size() : at;
}

std::size_t MemoryFolder::index_of_serial(std::uint64_t serial) const {
  return static_cast<std::size_t>(
      std::find_if(files_.begin(), files_.end(),
                   [serial](const MemoryFile& f) { return f.serial == serial; }) -
      files_.begin());
}

const MemoryFile* MemoryFolder::find(std::string_view name) const {
  const std::size_t at = index_of(name);
  return at == files_.size() ? nullptr : &files_[at];
}

FileHandle MemoryFolder::take(std::size_t file, bool writes) {
  open_.push_back({files_[file].serial, writes});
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

MemoryFile* MemoryFolder::file_of(const OpenFile& open) {
  const std::size_t at = index_of_serial(open.file);
  return at == files_.size() ? nullptr : &files_[at];
}

NameFacts MemoryFolder::facts(std::string_view name) {
  NameFacts facts;
  if (const std::size_t at = chosen(name); at != files_.size()) {
    facts.kind = FileKind::kRegular;
    facts.size = files_[at].bytes().size();
    facts.id = id_of(files_[at]);
  }
  return facts;
}

OpenPrediction MemoryFolder::foresee_open(std::string_view name) {
  OpenPrediction outcome;
  const std::size_t at = chosen(name);
  if (at == files_.size()) {
    outcome.failure = code::kFileNotFound;
    return outcome;
  }
  outcome.way = OpenPrediction::Way::kOpened;
  outcome.kind = FileKind::kRegular;
  outcome.id = id_of(files_[at]);
  outcome.file = ReadFile(*this, take(at, false));
  return outcome;
}

// As the run's create below: refused for a file the run reads, else a new
// file of the page's own.
CreatePrediction MemoryFolder::predict_create(std::string_view name,
                                              const DistinctFiles& distinct) {
  const std::size_t at = chosen(name);
  if (distinct.open_file != nullptr && at != files_.size() &&
      *distinct.open_file == id_of(files_[at])) {
    return refused_as_other_name(distinct.open_name);
  }
  if (!distinct.name.empty() && same_name(name, distinct.name)) {
    return refused_as_other_name(distinct.name);
  }
  return {};
}

TransferResult MemoryFolder::read_some(FileHandle file, std::span<std::uint8_t> buffer) {
  OpenFile* f = open_file(file);
  const MemoryFile* read = f == nullptr ? nullptr : file_of(*f);
  if (read == nullptr) {
    return {0, code::kAccessDenied};
  }
  const std::vector<std::uint8_t>& bytes = read->bytes();
  const std::size_t n = std::min(buffer.size(), bytes.size() - std::min(f->position, bytes.size()));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(f->position), n, buffer.begin());
  f->position += n;
  return {n, code::kNone};
}

std::uint64_t MemoryFolder::size_of(FileHandle file) const {
  const OpenFile* f = open_file(file);
  if (f == nullptr) {
    return 0;
  }
  const std::size_t at = index_of_serial(f->file);
  return at == files_.size() ? 0 : files_[at].bytes().size();
}

FailureCode MemoryFolder::close(FileHandle file) {
  if (OpenFile* f = open_file(file)) {
    f->open = false;
  }
  return code::kNone;
}

MadeFile MemoryFolder::make_file(std::string_view name, const ReadFile& /*like*/) {
  if (index_of(name) != files_.size()) {
    return {-1, {}, refusal(Change::Failure::kExists, "File exists")};
  }
  if (mirror_ != nullptr) {
    if (Change made = mirror_->make_file(name); !made.done()) {
      return {-1, {}, std::move(made)};
    }
  }
  add(std::string(name), {}, 0);
  return {take(files_.size() - 1, true), id_of(files_.back()), {}};
}

TransferResult MemoryFolder::write_made(FileHandle file, std::span<const std::uint8_t> bytes) {
  OpenFile* f = open_file(file);
  MemoryFile* made = f == nullptr || !f->writes ? nullptr : file_of(*f);
  if (made == nullptr) {
    return {0, code::kAccessDenied};
  }
  if (mirror_ != nullptr && !mirror_->write(made->name, bytes).done()) {
    return {0, code::kWriteFault};
  }
  std::vector<std::uint8_t>& out = made->data;
  out.resize(std::max(out.size(), f->position + bytes.size()));
  std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(f->position));
  f->position += bytes.size();
  return {bytes.size(), code::kNone};
}

Change MemoryFolder::close_made(FileHandle file) {
  OpenFile* f = open_file(file);
  const MemoryFile* made = f == nullptr || !f->writes ? nullptr : file_of(*f);
  if (made == nullptr) {
    return refusal(Change::Failure::kFailed, "Bad file descriptor");
  }
  f->open = false;
  if (mirror_ != nullptr) {
    if (Change closed = mirror_->close(made->name); !closed.done()) {
      closed.failure_code = code::kWriteFault;
      return closed;
    }
  }
  return {};
}

Change MemoryFolder::link(const Named& /*existing*/, std::string_view /*name*/) {
  return refusal(Change::Failure::kNoHardLinks, "a file has one name only here");
}

// Onto an existing file, the name stays as that file has it: to MS-DOS
// both are one name, and a folder on a disk that tells case apart keeps
// one file of it.
Change MemoryFolder::rename(const Named& from, std::string_view to) {
  return move(from, to, false);
}

Change MemoryFolder::replace(const Named& from, const Named& to) {
  const std::size_t target = index_of(to.name);
  if (target == files_.size() || id_of(files_[target]) != to.id) {
    return refusal(Change::Failure::kChanged, "another file has the name now");
  }
  return move(from, to.name, true);
}

Change MemoryFolder::move(const Named& from, std::string_view to, bool replace) {
  const std::size_t source = index_of(from.name);
  if (source == files_.size()) {
    return refusal(Change::Failure::kFailed, "No such file or directory");
  }
  if (id_of(files_[source]) != from.id) {
    return refusal(Change::Failure::kChanged, "another file has the name now");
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
  files_[source].name = name;
  if (target != files_.size()) {
    files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(target));
  }
  return {};
}

Change MemoryFolder::remove(const Named& name) {
  const std::size_t at = index_of(name.name);
  if (at == files_.size()) {
    return refusal(Change::Failure::kFailed, "No such file or directory");
  }
  if (id_of(files_[at]) != name.id) {
    return refusal(Change::Failure::kChanged, "another file has the name now");
  }
  if (mirror_ != nullptr) {
    if (Change removed = mirror_->remove(files_[at].name); !removed.done()) {
      return removed;
    }
  }
  files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(at));
  return {};
}

Change MemoryFolder::foresee_make(std::string_view /*name*/) { return {}; }

Change MemoryFolder::foresee_link(const Named& existing, std::string_view name) {
  return link(existing, name);
}

Change MemoryFolder::foresee_rename(const Named& /*from*/, std::string_view to) {
  return index_of(to) != files_.size() ? refusal(Change::Failure::kExists, "File exists")
                                       : Change{};
}

Change MemoryFolder::foresee_replace(const Named& /*from*/, const Named& to) {
  return foresee_remove(to);
}

Change MemoryFolder::foresee_remove(const Named& name) {
  const std::size_t at = index_of(name.name);
  return at != files_.size() && id_of(files_[at]) == name.id
             ? Change{}
             : refusal(Change::Failure::kChanged, "another file has the name now");
}

OpenResult MemoryFolder::open_read(std::string_view name) {
  const std::size_t at = index_of(name);
  if (at == files_.size()) {
    return {-1, code::kFileNotFound};
  }
  return {take(at, false), code::kNone};
}

OpenResult MemoryFolder::create(std::string_view name, const DistinctFrom& distinct) {
  std::vector<MemoryFile>& files = files_;
  std::size_t at = index_of(name);
  const OpenFile* held = open_file(distinct.open_file);
  if ((held != nullptr && at != files.size() && held->file == files[at].serial) ||
      (!distinct.name.empty() && same_name(name, distinct.name))) {
    return {-1, code::kAccessDenied};
  }
  if (at == files.size()) {
    add(std::string(name), {}, 0);
    at = files.size() - 1;
  }
  files[at].data.clear();
  files[at].made = true;
  return {take(at, true), code::kNone};
}

TransferResult MemoryFolder::write(FileHandle file, std::span<const std::uint8_t> bytes) {
  OpenFile* f = open_file(file);
  MemoryFile* out = f == nullptr || !f->writes ? nullptr : file_of(*f);
  if (out == nullptr) {
    return {0, code::kAccessDenied};
  }
  out->data.resize(std::max(out->data.size(), f->position + bytes.size()));
  std::copy(bytes.begin(), bytes.end(),
            out->data.begin() + static_cast<std::ptrdiff_t>(f->position));
  f->position += bytes.size();
  return {bytes.size(), code::kNone};
}

}  // namespace cnfconv::platform
