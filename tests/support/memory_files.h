#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "conversion/file_system.h"

namespace cnfconv::testing {

using Bytes = std::vector<std::uint8_t>;

// Files in memory, with any single operation made to fail with any code or
// to move fewer bytes, and a log of every call.
class MemoryFileSystem final : public FileSystem {
 public:
  enum class Op { kOpenRead, kCreate, kRead, kWrite, kClose };

  struct Call {
    Op op;
    std::string name;
    std::size_t asked = 0;  // bytes asked for by a read or write
  };

  // What the matching call does instead of its own work: fail with
  // `failure`, after moving `transfer` bytes; or, with no failure, move only
  // `transfer` bytes.
  struct Fault {
    Op op;
    std::string name;
    FailureCode failure = code::kNone;
    std::optional<std::size_t> transfer;
    int occurrence = 0;  // which call of that kind on that name, from 0
  };

  // Forgets every file, fault and call.
  void reset();
  void add_file(const std::string& name, Bytes bytes, bool read_only = false);
  void add_directory(const std::string& name);
  void inject(const Fault& fault) { faults_.push_back(fault); }
  // The most bytes a file can hold; a write beyond it is short.
  void set_capacity(std::size_t bytes) { capacity_ = bytes; }
  // Called at the start of every operation, e.g. to send a break.
  std::function<void(const Call&)> on_call;

  [[nodiscard]] bool exists(const std::string& name) const { return files_.contains(name); }
  [[nodiscard]] const Bytes& contents(const std::string& name) const;
  [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
  [[nodiscard]] std::size_t count(Op op, const std::string& name) const;
  [[nodiscard]] std::size_t open_handles() const { return handles_.size(); }

  OpenResult open_read(std::string_view name) override;
  OpenResult create(std::string_view name) override;
  TransferResult read(FileHandle file, std::span<std::uint8_t> buffer) override;
  TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  void close(FileHandle file) override;

 private:
  struct Entry {
    Bytes data;
    bool directory = false;
    bool read_only = false;
  };
  struct Handle {
    std::string name;
    std::size_t position = 0;
  };

  std::optional<Fault> take_fault(Op op, const std::string& name);
  const Call& log(Op op, const std::string& name, std::size_t asked);

  std::map<std::string, Entry> files_;
  std::map<FileHandle, Handle> handles_;
  std::vector<Fault> faults_;
  std::vector<Call> calls_;
  std::size_t capacity_ = SIZE_MAX;
  FileHandle next_handle_ = 3;
};

}  // namespace cnfconv::testing
