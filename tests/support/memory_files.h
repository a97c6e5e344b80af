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

// Files in memory as a Linux or Windows system has them: a file stands
// behind one or more names (hard links), a name may be a symbolic link to
// another, and a name may lead to a device or a FIFO instead of a file.
// Any single operation can be made to fail with any code or to move fewer
// bytes, and every call is logged.
//
// Every transfer first asks `break_requested`, as the platform does, and
// is cut short when a break is noted.  A read that would wait for input
// that does not come calls `on_wait` (a test makes the user press Ctrl+C
// there) and asks again; a read that would still wait throws, as the real
// run would hang.  A device without end calls `on_wait` from its second
// read on, and throws when no break has come after many.
class MemoryFileSystem final : public FileSystem {
 public:
  enum class Op { kOpenRead, kCreate, kRead, kWrite, kClose };

  // What a name leads to, besides a regular file or a folder.
  enum class Device {
    kNull,    // takes every write, reads as ended at once (/dev/null)
    kZeros,   // reads give zeros without end (/dev/zero)
    kStream,  // a FIFO or terminal: gives its bytes, then waits (see add_stream)
  };

  struct Call {
    Op op;
    std::string name;
    std::size_t asked = 0;  // bytes asked for by a read or write
  };

  // What the matching call does instead of its own work: fail with
  // `failure`, after moving `transfer` bytes; or, with no failure, move only
  // `transfer` bytes.  A close fails with `failure`.
  struct Fault {
    Op op;
    std::string name;
    FailureCode failure = code::kNone;
    std::optional<std::size_t> transfer;
    int occurrence = 0;  // which call of that kind on that name, from 0
  };

  // Forgets every file, fault, hook and call.
  void reset();
  void add_file(const std::string& name, Bytes bytes, bool read_only = false);
  void add_directory(const std::string& name);
  // Another name of the file behind `existing`.
  void add_hard_link(const std::string& name, const std::string& existing);
  // A name that leads wherever `target` leads when it is used.
  void add_symlink(const std::string& name, const std::string& target);
  void add_device(const std::string& name, Device device);
  // A FIFO or terminal that has `bytes` to give, `piece` bytes a read at
  // most (0: all that is there), and then waits for more while its writer
  // stays, or ends.
  void add_stream(const std::string& name, Bytes bytes, bool writer_stays, std::size_t piece = 0);
  void inject(const Fault& fault) { faults_.push_back(fault); }
  // The most bytes a file can hold; a write beyond it is short.
  void set_capacity(std::size_t bytes) { capacity_ = bytes; }
  // Called at the start of every operation, e.g. to send a break.
  std::function<void(const Call&)> on_call;
  std::function<bool()> break_requested;
  std::function<void()> on_wait;

  // Whether the name itself is there (a dangling symbolic link is).
  [[nodiscard]] bool exists(const std::string& name) const { return names_.contains(name); }
  // The bytes of the file the name leads to; nothing for a device or none.
  [[nodiscard]] const Bytes& contents(const std::string& name) const;
  // Whether the name leads to a regular file.
  [[nodiscard]] bool is_file(const std::string& name) const;
  [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
  [[nodiscard]] std::size_t count(Op op, const std::string& name) const;
  [[nodiscard]] std::size_t open_handles() const { return handles_.size(); }

  OpenResult open_read(std::string_view name) override;
  OpenResult create(std::string_view name, const DistinctFrom& distinct) override;
  TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override;
  TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) override;
  FailureCode close(FileHandle file) override;

 private:
  // What a node is: a file, a folder, the null device, a device of zeros,
  // or a stream (a FIFO).
  enum class NodeType { kFile, kDirectory, kNull, kZeros, kStream };
  struct Node {
    NodeType type = NodeType::kFile;
    Bytes data;
    bool read_only = false;
    bool writer_stays = false;  // kStream
    std::size_t piece = 0;      // kStream
  };
  struct Entry {
    std::optional<std::size_t> node;  // none: a symbolic link
    std::string target;
  };
  struct Handle {
    std::string name;
    std::size_t node;
    std::size_t position = 0;
    std::size_t reads = 0;  // transfers made from a device without end
  };
  // Where a name leads after its symbolic links: the final name, and the
  // node when one stands there.  Nothing for a loop.
  struct Resolved {
    std::string name;
    std::optional<std::size_t> node;
  };

  static Node node_of(NodeType type, Bytes data = {});
  [[nodiscard]] std::optional<Resolved> resolve(const std::string& name) const;
  std::size_t add_node(Node node);
  TransferResult transfer(Handle& h, std::span<std::uint8_t> buffer);
  [[nodiscard]] bool broken() const;
  std::optional<Fault> take_fault(Op op, const std::string& name);
  const Call& log(Op op, const std::string& name, std::size_t asked);

  std::vector<Node> nodes_;
  std::map<std::string, Entry> names_;
  std::map<FileHandle, Handle> handles_;
  std::vector<Fault> faults_;
  std::vector<Call> calls_;
  std::size_t capacity_ = SIZE_MAX;
  FileHandle next_handle_ = 3;
};

}  // namespace cnfconv::testing
