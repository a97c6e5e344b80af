#include "programs/page/folder_tree.h"

#include <algorithm>
#include <array>
#include <utility>

#include "conversion/dialogue.h"
#include "output/cat.h"
#include "output/quote.h"

namespace cnfconv::platform {

bool FolderTree::wanted(std::string_view name) {
  const std::array<std::string_view, 5> names{text::kOldFileName, text::kTableFileName,
                                              upgrade::kBackupName, upgrade::kNewRecordName,
                                              upgrade::kCopyName};
  return std::any_of(names.begin(), names.end(),
                     [name](std::string_view one) { return same_name(name, one); });
}

void FolderTree::clear() {
  folders_.clear();
  done_.clear();
}

void FolderTree::put(std::string_view path, std::vector<std::uint8_t> bytes, double modified) {
  const std::size_t slash = path.rfind('/');
  const std::string folder(slash == std::string_view::npos ? "" : path.substr(0, slash));
  const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  auto at = folders_.find(folder);
  if (at == folders_.end()) {
    at = folders_.emplace(folder, std::make_unique<Entry>()).first;
  }
  Entry& entry = *at->second;
  const MemoryFile* before = entry.folder.find(name);
  const std::string earlier = before == nullptr ? "" : before->name;
  if (entry.folder.put(name, std::move(bytes), modified) && entry.clash.empty()) {
    entry.clash = cat(earlier, " and ", name);
  }
}

std::vector<std::string> FolderTree::braxel_folders() const {
  std::vector<std::string> paths;
  for (const auto& [path, entry] : folders_) {
    if (entry->folder.find(text::kOldFileName) != nullptr) {
      paths.push_back(path);
    }
  }
  return paths;
}

MemoryFolder* FolderTree::folder(std::string_view path) {
  const auto at = folders_.find(path);
  return at == folders_.end() ? nullptr : &at->second->folder;
}

bool FolderTree::whole(std::string_view path) const {
  const auto at = folders_.find(path);
  return at != folders_.end() && at->second->clash.empty();
}

upgrade::FolderOutcome FolderTree::upgrade(std::string_view path, const upgrade::Task& task,
                                           FolderMirror* mirror) {
  task_ = task;
  upgrade::FolderOutcome outcome;
  const auto at = folders_.find(path);
  if (at == folders_.end()) {
    outcome.reason = "no such folder";
  } else if (!at->second->clash.empty()) {
    outcome.reason = cat(at->second->clash, " are one name to MS-DOS");
  } else {
    MemoryFolder& folder = at->second->folder;
    folder.mirror_to(mirror);
    outcome = upgrade::upgrade_folder(folder, task);
    folder.mirror_to(nullptr);
  }
  done_.push_back({std::string(path), outcome});
  return outcome;
}

std::string FolderTree::outcome_text(const std::string& path, const upgrade::FolderOutcome& outcome,
                                     const upgrade::Task& task) {
  const PosixNames names(true);
  const std::string line = upgrade::text_line(path, outcome, task, names);
  return line.substr(names.quote(path, false).size() + 2);
}

std::string FolderTree::report() const {
  std::string out;
  upgrade::Tally tally;
  for (const Done& done : done_) {
    out += cat(upgrade::text_line(done.path, done.outcome, task_, PosixNames(true)), "\r\n");
    tally.add(done.outcome);
  }
  return out + cat(upgrade::summary_line(tally, task_), "\r\n");
}

}  // namespace cnfconv::platform
