#include "programs/shared/folder_walk.h"

#include <algorithm>

#include "conversion/dialogue.h"
#include "output/cat.h"
#include "platform/program_output.h"

namespace cnfconv::upgrade {
namespace {

bool present(Folder& folder, std::string_view name) {
  const NameFacts facts = folder.facts(name);
  return facts.kind != FileKind::kMissing || !facts.link.empty();
}

// The folders a folder holds (no symbolic links to them), by their names'
// bytes; none where it cannot be listed.
std::vector<std::string> folders_in(Folder& folder) {
  std::vector<std::string> names;
  if (const std::unique_ptr<FolderListing> listing = folder.list()) {
    while (const std::optional<ListedName> entry = listing->next()) {
      if (entry->folder) {
        names.push_back(entry->name);
      }
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The walk's levels joined as the platform names a folder in a folder.
void join(std::string& path, std::string_view name) {
  path = path.empty() ? std::string(name) : platform::shown_names().join(path, name);
}

}  // namespace

// The top, then the levels below it down to `last`; where that is longer
// than a path can be, the levels in the middle are left out and counted,
// so that the start and the end stay.
std::string FolderWalk::told(const std::string& last) const {
  std::vector<std::string_view> parts;
  parts.reserve(levels_.size() + 1);
  std::size_t length = 0;
  for (const Level& level : levels_) {
    parts.emplace_back(level.name);
    length += level.name.size() + 1;
  }
  parts.emplace_back(last);
  length += last.size();
  std::string out;
  if (length <= kLongestName) {
    for (const std::string_view part : parts) {
      join(out, part);
    }
    return out;
  }
  // The end first: as many of the last levels as fit in half.
  std::size_t keep_end = 0;
  std::size_t end_length = 0;
  while (keep_end + 1 < parts.size() &&
         end_length + parts[parts.size() - 1 - keep_end].size() + 1 <= kLongestName / 2) {
    end_length += parts[parts.size() - 1 - keep_end].size() + 1;
    ++keep_end;
  }
  std::size_t keep_start = 1;
  std::size_t start_length = parts[0].size();
  while (keep_start + keep_end < parts.size() &&
         start_length + parts[keep_start].size() + 1 <= kLongestName / 2 - 32) {
    start_length += parts[keep_start].size() + 1;
    ++keep_start;
  }
  for (std::size_t i = 0; i < keep_start; ++i) {
    join(out, parts[i]);
  }
  const std::size_t left_out = parts.size() - keep_start - keep_end;
  join(out, cat("[", counted(left_out, "folder", "folders"), " left out]"));
  for (std::size_t i = parts.size() - keep_end; i < parts.size(); ++i) {
    join(out, parts[i]);
  }
  return out;
}

// Only a folder that is worked on is named: most levels of a deep tree
// are passed through.
std::optional<FolderItem> FolderWalk::enter(std::string name, std::unique_ptr<Folder> folder) {
  const auto shown = [this, &name] { return levels_.empty() ? name : told(name); };
  if (!folder->problem().empty()) {
    return FolderItem{shown(), std::move(folder)};
  }
  const bool holds = present(*folder, text::kOldFileName) || present(*folder, "braxel.cnf");
  // The folder's own worker gets a descriptor of its own.
  std::unique_ptr<Folder> own = holds ? folder->subfolder(".") : nullptr;
  std::optional<FolderItem> item;
  if (own != nullptr) {
    item = FolderItem{shown(), std::move(own)};
  }
  std::vector<std::string> folders = folders_in(*folder);
  if (!folders.empty()) {
    levels_.push_back({std::move(name), std::move(folder), std::move(folders), 0});
  }
  return item;
}

std::optional<FolderItem> FolderWalk::next() {
  for (;;) {
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (level.next == level.folders.size()) {
        levels_.pop_back();
        continue;
      }
      std::string name = std::move(level.folders[level.next++]);
      std::unique_ptr<Folder> sub = level.folder->subfolder(name);
      if (sub == nullptr) {
        continue;
      }
      if (auto item = enter(std::move(name), std::move(sub))) {
        return item;
      }
    }
    if (next_name_ == names_.size()) {
      return std::nullopt;
    }
    std::string name = names_[next_name_++];
    std::unique_ptr<Folder> folder = open_folder(name);
    if (!recursive_) {
      return FolderItem{std::move(name), std::move(folder)};
    }
    if (auto item = enter(std::move(name), std::move(folder))) {
      return item;
    }
  }
}

}  // namespace cnfconv::upgrade
