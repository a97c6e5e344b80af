#include "memory_files.h"

#include <algorithm>
#include <stdexcept>

namespace cnfconv::testing {

void MemoryFileSystem::reset() {
  files_.clear();
  handles_.clear();
  faults_.clear();
  calls_.clear();
  capacity_ = SIZE_MAX;
  on_call = nullptr;
}

void MemoryFileSystem::add_file(const std::string& name, Bytes bytes, bool read_only) {
  files_[name] = Entry{std::move(bytes), false, read_only};
}

void MemoryFileSystem::add_directory(const std::string& name) {
  files_[name] = Entry{{}, true, false};
}

const Bytes& MemoryFileSystem::contents(const std::string& name) const {
  return files_.at(name).data;
}

std::size_t MemoryFileSystem::count(Op op, const std::string& name) const {
  return static_cast<std::size_t>(
      std::ranges::count_if(calls_, [&](const Call& c) { return c.op == op && c.name == name; }));
}

const MemoryFileSystem::Call& MemoryFileSystem::log(Op op, const std::string& name,
                                                    std::size_t asked) {
  calls_.push_back({op, name, asked});
  if (on_call) {
    on_call(calls_.back());
  }
  return calls_.back();
}

std::optional<MemoryFileSystem::Fault> MemoryFileSystem::take_fault(Op op,
                                                                    const std::string& name) {
  const int seen = static_cast<int>(count(op, name)) - 1;
  const auto it = std::ranges::find_if(faults_, [&](const Fault& f) {
    return f.op == op && f.name == name && f.occurrence == seen;
  });
  if (it == faults_.end()) {
    return std::nullopt;
  }
  return *it;
}

OpenResult MemoryFileSystem::open_read(std::string_view name_view) {
  const std::string name(name_view);
  log(Op::kOpenRead, name, 0);
  if (const auto fault = take_fault(Op::kOpenRead, name)) {
    return {-1, fault->failure};
  }
  const auto it = files_.find(name);
  if (it == files_.end()) {
    return {-1, code::kFileNotFound};
  }
  if (it->second.directory) {
    return {-1, code::kAccessDenied};
  }
  handles_[next_handle_] = Handle{name, 0};
  return {next_handle_++, code::kNone};
}

OpenResult MemoryFileSystem::create(std::string_view name_view) {
  const std::string name(name_view);
  log(Op::kCreate, name, 0);
  if (const auto fault = take_fault(Op::kCreate, name)) {
    return {-1, fault->failure};
  }
  const auto it = files_.find(name);
  if (it != files_.end() && (it->second.directory || it->second.read_only)) {
    return {-1, code::kAccessDenied};
  }
  files_[name] = Entry{};
  handles_[next_handle_] = Handle{name, 0};
  return {next_handle_++, code::kNone};
}

TransferResult MemoryFileSystem::read(FileHandle file, std::span<std::uint8_t> buffer) {
  Handle& h = handles_.at(file);
  log(Op::kRead, h.name, buffer.size());
  const Bytes& data = files_.at(h.name).data;
  std::size_t n = std::min(buffer.size(), data.size() - std::min(h.position, data.size()));
  const auto fault = take_fault(Op::kRead, h.name);
  if (fault) {
    n = std::min(n, fault->transfer.value_or(0));
  }
  std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(h.position), n, buffer.begin());
  h.position += n;
  return {n, fault ? fault->failure : code::kNone};
}

TransferResult MemoryFileSystem::write(FileHandle file, std::span<const std::uint8_t> bytes) {
  Handle& h = handles_.at(file);
  log(Op::kWrite, h.name, bytes.size());
  Bytes& data = files_.at(h.name).data;
  std::size_t n = std::min(bytes.size(), capacity_ - std::min(capacity_, h.position));
  const auto fault = take_fault(Op::kWrite, h.name);
  if (fault) {
    n = std::min(n, fault->transfer.value_or(0));
  }
  if (data.size() < h.position + n) {
    data.resize(h.position + n);
  }
  std::copy_n(bytes.begin(), n, data.begin() + static_cast<std::ptrdiff_t>(h.position));
  h.position += n;
  return {n, fault ? fault->failure : code::kNone};
}

void MemoryFileSystem::close(FileHandle file) {
  const auto it = handles_.find(file);
  if (it == handles_.end()) {
    throw std::logic_error("close of a file that is not open");
  }
  log(Op::kClose, it->second.name, 0);
  handles_.erase(it);
}

}  // namespace cnfconv::testing
