#include "memory_files.h"

#include <algorithm>
#include <stdexcept>

namespace cnfconv::testing {
namespace {

// As many symbolic links as a name may pass through before it counts as a
// loop (Linux allows 40; any small number shows the same).
constexpr int kMaxLinks = 8;

// Reads of a device without end before the run is taken to be stuck.
constexpr std::size_t kEndlessReadsMax = 64;

const Bytes kNoBytes;

}  // namespace

MemoryFileSystem::Node MemoryFileSystem::node_of(NodeType type, Bytes data) {
  Node node;
  node.type = type;
  node.data = std::move(data);
  return node;
}

void MemoryFileSystem::reset() {
  nodes_.clear();
  names_.clear();
  handles_.clear();
  faults_.clear();
  calls_.clear();
  capacity_ = SIZE_MAX;
  on_call = nullptr;
  break_requested = nullptr;
  on_wait = nullptr;
}

std::size_t MemoryFileSystem::add_node(Node node) {
  nodes_.push_back(std::move(node));
  return nodes_.size() - 1;
}

void MemoryFileSystem::add_file(const std::string& name, Bytes bytes, bool read_only) {
  Node node = node_of(NodeType::kFile, std::move(bytes));
  node.read_only = read_only;
  names_[name] = Entry{add_node(std::move(node)), {}};
}

void MemoryFileSystem::add_directory(const std::string& name) {
  names_[name] = Entry{add_node(node_of(NodeType::kDirectory)), {}};
}

void MemoryFileSystem::add_hard_link(const std::string& name, const std::string& existing) {
  names_[name] = Entry{names_.at(existing).node.value(), {}};
}

void MemoryFileSystem::add_symlink(const std::string& name, const std::string& target) {
  names_[name] = Entry{std::nullopt, target};
}

void MemoryFileSystem::add_device(const std::string& name, Device device) {
  const NodeType type = device == Device::kNull    ? NodeType::kNull
                        : device == Device::kZeros ? NodeType::kZeros
                                                   : NodeType::kStream;
  names_[name] = Entry{add_node(node_of(type)), {}};
}

void MemoryFileSystem::add_stream(const std::string& name, Bytes bytes, bool writer_stays,
                                  std::size_t piece) {
  Node node = node_of(NodeType::kStream, std::move(bytes));
  node.writer_stays = writer_stays;
  node.piece = piece;
  names_[name] = Entry{add_node(std::move(node)), {}};
}

std::optional<MemoryFileSystem::Resolved> MemoryFileSystem::resolve(const std::string& name) const {
  std::string at = name;
  for (int links = 0; links <= kMaxLinks; ++links) {
    const auto it = names_.find(at);
    if (it == names_.end()) {
      return Resolved{at, std::nullopt};
    }
    if (it->second.node) {
      return Resolved{at, it->second.node};
    }
    at = it->second.target;
  }
  return std::nullopt;
}

const Bytes& MemoryFileSystem::contents(const std::string& name) const {
  const auto where = resolve(name);
  if (!where || !where->node) {
    return kNoBytes;
  }
  return nodes_[*where->node].data;
}

bool MemoryFileSystem::is_file(const std::string& name) const {
  const auto where = resolve(name);
  return where && where->node && nodes_[*where->node].type == NodeType::kFile;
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

bool MemoryFileSystem::broken() const { return break_requested && break_requested(); }

OpenResult MemoryFileSystem::open_read(std::string_view name_view) {
  const std::string name(name_view);
  log(Op::kOpenRead, name, 0);
  if (const auto fault = take_fault(Op::kOpenRead, name)) {
    return {-1, fault->failure};
  }
  const auto where = resolve(name);
  if (!where) {
    return {-1, code::kPathNotFound};
  }
  if (!where->node) {
    return {-1, code::kFileNotFound};
  }
  if (nodes_[*where->node].type == NodeType::kDirectory) {
    return {-1, code::kAccessDenied};
  }
  handles_[next_handle_] = Handle{name, *where->node};
  return {next_handle_++, code::kNone};
}

OpenResult MemoryFileSystem::create(std::string_view name_view, const DistinctFrom& distinct) {
  const std::string name(name_view);
  log(Op::kCreate, name, 0);
  if (const auto fault = take_fault(Op::kCreate, name)) {
    return {-1, fault->failure};
  }
  const auto where = resolve(name);
  if (!where) {
    return {-1, code::kPathNotFound};
  }
  const bool made = !where->node;
  if (made) {
    // A dangling link creates the file it names, where that folder exists.
    if (where->name.find('/') != std::string::npos) {
      return {-1, code::kPathNotFound};
    }
    names_[where->name] = Entry{add_node(node_of(NodeType::kFile)), {}};
  }
  const std::size_t at = *resolve(name)->node;
  Node& node = nodes_[at];
  if (node.type == NodeType::kDirectory || node.read_only) {
    return {-1, code::kAccessDenied};
  }
  if (node.type != NodeType::kFile) {
    return {-1, code::kNotReady};
  }
  // The file is compared once it is open, as the platform compares it: a
  // file just made through a link to the other name is that file, and
  // goes again.
  const auto open = handles_.find(distinct.open_file);
  const auto named = distinct.name.empty() ? std::nullopt : resolve(std::string(distinct.name));
  if ((open != handles_.end() && open->second.node == at) || (named && named->node == at)) {
    if (made) {
      names_.erase(where->name);
    }
    return {-1, code::kAccessDenied};
  }
  node.data.clear();
  handles_[next_handle_] = Handle{name, at};
  return {next_handle_++, code::kNone};
}

// One transfer, as the platform makes it: a break request noted before it
// cuts it short, whatever the file.
TransferResult MemoryFileSystem::transfer(Handle& h, std::span<std::uint8_t> buffer) {
  if (broken()) {
    return {0, code::kNone, true};
  }
  Node& node = nodes_[h.node];
  const std::size_t left = node.data.size() - std::min(h.position, node.data.size());
  switch (node.type) {
    case NodeType::kDirectory:
    case NodeType::kNull:
      return {};
    case NodeType::kZeros: {
      std::ranges::fill(buffer, 0);
      if (++h.reads > kEndlessReadsMax) {
        throw std::logic_error("the run reads " + h.name + " without end and no break comes");
      }
      if (h.reads > 1 && on_wait) {
        on_wait();  // a second read of zeros: the user sees the run hang
      }
      return {buffer.size(), code::kNone};
    }
    case NodeType::kStream:
      if (left == 0 && node.writer_stays) {
        if (on_wait) {
          on_wait();
        }
        if (broken()) {
          return {0, code::kNone, true};
        }
        throw std::logic_error("the run waits for ever for " + h.name);
      }
      break;
    case NodeType::kFile:
      break;
  }
  std::size_t n = std::min(buffer.size(), left);
  if (node.type == NodeType::kStream && node.piece != 0) {
    n = std::min(n, node.piece);
  }
  std::copy_n(node.data.begin() + static_cast<std::ptrdiff_t>(h.position), n, buffer.begin());
  h.position += n;
  return {n, code::kNone};
}

TransferResult MemoryFileSystem::read_some(FileHandle file, std::span<std::uint8_t> buffer) {
  Handle& h = handles_.at(file);
  log(Op::kRead, h.name, buffer.size());
  const auto fault = take_fault(Op::kRead, h.name);
  if (fault) {
    buffer = buffer.first(std::min(buffer.size(), fault->transfer.value_or(0)));
  }
  TransferResult result = buffer.empty() ? TransferResult{} : transfer(h, buffer);
  if (fault) {
    result.failure = fault->failure;
  }
  return result;
}

TransferResult MemoryFileSystem::write(FileHandle file, std::span<const std::uint8_t> bytes) {
  Handle& h = handles_.at(file);
  log(Op::kWrite, h.name, bytes.size());
  Node& node = nodes_[h.node];
  std::size_t n = std::min(bytes.size(), capacity_ - std::min(capacity_, h.position));
  const auto fault = take_fault(Op::kWrite, h.name);
  if (fault) {
    n = std::min(n, fault->transfer.value_or(0));
  }
  if (node.type == NodeType::kFile) {
    if (node.data.size() < h.position + n) {
      node.data.resize(h.position + n);
    }
    std::copy_n(bytes.begin(), n, node.data.begin() + static_cast<std::ptrdiff_t>(h.position));
  }
  h.position += n;
  return {n, fault ? fault->failure : code::kNone};
}

FailureCode MemoryFileSystem::close(FileHandle file) {
  const auto it = handles_.find(file);
  if (it == handles_.end()) {
    throw std::logic_error("close of a file that is not open");
  }
  log(Op::kClose, it->second.name, 0);
  const auto fault = take_fault(Op::kClose, it->second.name);
  handles_.erase(it);
  return fault ? fault->failure : code::kNone;
}

}  // namespace cnfconv::testing
