#include "platform/web/memory_folder.h"

#include <algorithm>
#include <utility>

namespace cnfconv::platform {
namespace {

constexpr std::uint64_t kDevice = 1;  // the one "disk" of the page

// A file of the folder, by its place among the files.
FileId id_of(std::size_t file) { return {kDevice, file + 1}; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return upper(x) == upper(y); });
}

void MemoryFolder::put(std::string name, std::vector<std::uint8_t> bytes) {
  MemoryFile file{std::move(name), std::move(bytes)};
  const std::size_t at = index_of(file.name);
  if (at == files_.size()) {
    files_.push_back(std::move(file));
  } else {
    files_[at] = std::move(file);
  }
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

const MemoryFile* MemoryFolder::find(std::string_view name) const {
  const std::size_t at = index_of(name);
  return at == files_.size() ? nullptr : &files_[at];
}

FileHandle MemoryFolder::take(std::size_t file, bool writes) {
  open_.push_back({file, writes});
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

NameFacts MemoryFolder::facts(std::string_view name) {
  NameFacts facts;
  if (const std::size_t at = chosen(name); at != files_.size()) {
    facts.kind = FileKind::kRegular;
    facts.size = files_[at].bytes().size();
    facts.id = id_of(at);
  }
  return facts;
}

OpenPrediction MemoryFolder::open_read(std::string_view name) {
  OpenPrediction outcome;
  const std::size_t at = chosen(name);
  if (at == files_.size()) {
    outcome.failure = code::kFileNotFound;
    return outcome;
  }
  outcome.way = OpenPrediction::Way::kOpened;
  outcome.kind = FileKind::kRegular;
  outcome.id = id_of(at);
  outcome.file = ReadFile(*this, take(at, false));
  return outcome;
}

// As the run's create below: refused for a file the run reads, else a new
// file of the page's own.
CreatePrediction MemoryFolder::predict_create(std::string_view name,
                                              const DistinctFiles& distinct) {
  const std::size_t at = chosen(name);
  if (distinct.open_file != nullptr && at != files_.size() && *distinct.open_file == id_of(at)) {
    return refused_as_other_name(distinct.open_name);
  }
  if (!distinct.name.empty() && same_name(name, distinct.name)) {
    return refused_as_other_name(distinct.name);
  }
  return {};
}

TransferResult MemoryFolder::read_some(FileHandle file, std::span<std::uint8_t> buffer) {
  OpenFile* f = open_file(file);
  if (f == nullptr) {
    return {0, code::kAccessDenied};
  }
  const std::vector<std::uint8_t>& bytes = files_[f->file].bytes();
  const std::size_t n = std::min(buffer.size(), bytes.size() - std::min(f->position, bytes.size()));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(f->position), n, buffer.begin());
  f->position += n;
  return {n, code::kNone};
}

std::uint64_t MemoryFolder::size_of(FileHandle file) const {
  const OpenFile* f = open_file(file);
  return f == nullptr ? 0 : files_[f->file].bytes().size();
}

void MemoryFolder::close(FileHandle file) {
  if (OpenFile* f = open_file(file)) {
    f->open = false;
  }
}

OpenResult MemoryFolder::RunFiles::open_read(std::string_view name) {
  const std::size_t at = folder_.index_of(name);
  if (at == folder_.files_.size()) {
    return {-1, code::kFileNotFound};
  }
  return {folder_.take(at, false), code::kNone};
}

OpenResult MemoryFolder::RunFiles::create(std::string_view name, const DistinctFrom& distinct) {
  std::vector<MemoryFile>& files = folder_.files_;
  const std::size_t at = folder_.index_of(name);
  const OpenFile* held = folder_.open_file(distinct.open_file);
  if ((held != nullptr && held->file == at) ||
      (!distinct.name.empty() && same_name(name, distinct.name))) {
    return {-1, code::kAccessDenied};
  }
  if (at == files.size()) {
    files.push_back({std::string(name), {}});
  }
  files[at].data.clear();
  files[at].made = true;
  return {folder_.take(at, true), code::kNone};
}

TransferResult MemoryFolder::RunFiles::write(FileHandle file, std::span<const std::uint8_t> bytes) {
  OpenFile* f = folder_.open_file(file);
  if (f == nullptr || !f->writes) {
    return {0, code::kAccessDenied};
  }
  std::vector<std::uint8_t>& out = folder_.files_[f->file].data;
  out.resize(std::max(out.size(), f->position + bytes.size()));
  std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(f->position));
  f->position += bytes.size();
  return {bytes.size(), code::kNone};
}

}  // namespace cnfconv::platform
