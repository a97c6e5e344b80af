#pragma once

// A folder as cnfconv would find it when started there, looked at without
// changing anything: nothing is created, written, truncated or renamed,
// no FIFO or device is opened, and files are read where cnfconv reads
// them, without their access time changing where the system allows it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "conversion/failure_code.h"
#include "conversion/file_system.h"

namespace cnfconv::check {

enum class Kind : std::uint8_t {
  kMissing,      // no such name, or a symbolic link to nothing
  kRegular,      // a file
  kDirectory,    // a folder
  kFifo,         // a FIFO, or a pipe on Windows
  kDevice,       // a character or block device
  kSocket,       // a socket
  kUnreachable,  // the name cannot be followed (a loop of links, no access)
};

// Which file a name leads to: device and inode, or volume serial and file
// index on Windows.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

// What a name in the folder leads to.
struct NameFacts {
  Kind kind = Kind::kMissing;
  std::string link;        // the target of a symbolic link, as written; empty if none
  std::uint64_t size = 0;  // of a regular file
  FileId id;
  std::string problem;  // why the name cannot be followed, for kUnreachable
};

// How the create of the new file would end.
struct CreatePrediction {
  enum class Way : std::uint8_t {
    kCreates,             // a new file in the folder
    kCreatesThroughLink,  // a symbolic link to a missing file, which the create makes
    kReplaces,            // an existing file, cut to length 0 and written anew
    kRefused,             // the create fails with `failure`
    kUnknown,             // where the name leads cannot be told (see `reason`)
  };
  Way way = Way::kCreates;
  FailureCode failure = code::kNone;
  std::string reason;  // for kRefused and kUnknown, in a few words
  std::string target;  // for kCreatesThroughLink: the file the link names
};

// What a new file must not be another name of (see DistinctFrom).
struct DistinctFiles {
  const FileId* open_file = nullptr;  // the old file, when it is open
  std::string_view open_name;
  std::string_view name;  // a file opened later by name
};

#ifdef _WIN32
using NativeFile = void*;
#else
using NativeFile = int;
#endif

// A file of the folder open for reading.
class ReadFile {
 public:
  ReadFile() = default;
  explicit ReadFile(NativeFile file) : file_(file) {}
  ReadFile(ReadFile&& other) noexcept : file_(other.release()) {}
  ReadFile& operator=(ReadFile&& other) noexcept {
    if (this != &other) {
      close();
      file_ = other.release();
    }
    return *this;
  }
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  ~ReadFile() { close(); }

  [[nodiscard]] bool is_open() const;
  // What one read gives: a regular file never waits.
  TransferResult read_some(std::span<std::uint8_t> buffer) const;
  // The file's length in bytes.
  [[nodiscard]] std::uint64_t size() const;
  void close();

 private:
  NativeFile release() { return std::exchange(file_, kNone); }
  NativeFile file_{kNone};
#ifdef _WIN32
  static constexpr NativeFile kNone = nullptr;
#else
  static constexpr NativeFile kNone = -1;
#endif
};

// How cnfconv's open for reading would end.
struct OpenOutcome {
  enum class Way : std::uint8_t {
    kOpened,   // a regular file, now open here too
    kFailed,   // the open fails with `failure`
    kWaits,    // a FIFO: the open succeeds, its reads wait for a writer
    kUnknown,  // a device (or a pipe on Windows): what its open gives is its own
  };
  Way way = Way::kFailed;
  FailureCode failure = code::kNone;
  ReadFile file;
  FileId id;
  Kind kind = Kind::kMissing;  // for kWaits and kUnknown
};

class Folder {
 public:
  // The folder as named on the command line.
  explicit Folder(const std::string& path);
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  // Empty when the folder can be looked at, else why not, as the system
  // says it ("No such file or directory").
  [[nodiscard]] const std::string& problem() const { return problem_; }

  [[nodiscard]] NameFacts facts(std::string_view name) const;
  // Opens the file as cnfconv would for reading, where that cannot wait.
  [[nodiscard]] OpenOutcome open_read(std::string_view name) const;
  // Tells how cnfconv's create of the file would end.
  [[nodiscard]] CreatePrediction predict_create(std::string_view name,
                                                const DistinctFiles& distinct) const;
  // The most bytes a file may grow to (the file size limit of the process).
  [[nodiscard]] static std::uint64_t size_limit();

 private:
  std::string problem_;
#ifdef _WIN32
  std::string prefix_;  // the folder's path with a separator behind it
#else
  int fd_ = -1;
#endif
};

}  // namespace cnfconv::check
