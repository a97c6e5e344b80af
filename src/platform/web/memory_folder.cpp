#include "platform/web/memory_folder.h"

#include <algorithm>

namespace cnfconv::platform {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return upper(x) == upper(y); });
}

void MemoryFolder::put(std::string name, std::vector<std::uint8_t> bytes) {
  MemoryFile file{std::move(name), std::make_shared<std::vector<std::uint8_t>>(std::move(bytes))};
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

const MemoryFile* MemoryFolder::find(std::string_view name) const {
  const std::size_t at = index_of(name);
  return at == files_.size() ? nullptr : &files_[at];
}

FileHandle MemoryFolder::take(std::size_t file, bool writes) {
  open_.push_back({file, writes});
  return static_cast<FileHandle>(open_.size() - 1);
}

MemoryFolder::OpenFile* MemoryFolder::open_file(FileHandle file) {
  if (file < 0 || static_cast<std::size_t>(file) >= open_.size() ||
      !open_[static_cast<std::size_t>(file)].open) {
    return nullptr;
  }
  return &open_[static_cast<std::size_t>(file)];
}

OpenResult MemoryFolder::open_read(std::string_view name) {
  const std::size_t at = index_of(name);
  if (at == files_.size()) {
    return {-1, code::kFileNotFound};
  }
  return {take(at, false), code::kNone};
}

OpenResult MemoryFolder::create(std::string_view name, const DistinctFrom& distinct) {
  std::size_t at = index_of(name);
  const OpenFile* held = open_file(distinct.open_file);
  if ((held != nullptr && held->file == at) ||
      (!distinct.name.empty() && same_name(name, distinct.name))) {
    return {-1, code::kAccessDenied};
  }
  if (at == files_.size()) {
    files_.push_back({std::string(name), {}});
  }
  files_[at].data = std::make_shared<std::vector<std::uint8_t>>();
  files_[at].made = true;
  return {take(at, true), code::kNone};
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

TransferResult MemoryFolder::write(FileHandle file, std::span<const std::uint8_t> bytes) {
  OpenFile* f = open_file(file);
  if (f == nullptr || !f->writes) {
    return {0, code::kAccessDenied};
  }
  std::vector<std::uint8_t>& out = *files_[f->file].data;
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

}  // namespace cnfconv::platform
