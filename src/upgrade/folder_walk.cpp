#include "upgrade/folder_walk.h"

#include "conversion/dialogue.h"
#include "output/cat.h"

namespace cnfconv::upgrade {
namespace {

bool present(Folder& folder, std::string_view name) {
  const NameFacts facts = folder.facts(name);
  return facts.kind != FileKind::kMissing || !facts.link.empty();
}

std::string inside(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? cat(folder, name) : cat(folder, "/", name);
}

}  // namespace

std::optional<FolderItem> FolderWalk::enter(std::string name, std::unique_ptr<Folder> folder) {
  if (!folder->problem().empty()) {
    return FolderItem{std::move(name), std::move(folder)};
  }
  const bool holds = present(*folder, text::kOldFileName) || present(*folder, "braxel.cnf");
  // The folder's own worker gets a descriptor of its own.
  std::unique_ptr<Folder> own = holds ? folder->subfolder(".") : nullptr;
  std::unique_ptr<FolderListing> listing = folder->list();
  if (listing != nullptr) {
    levels_.push_back({name, std::move(folder), std::move(listing)});
  }
  if (own != nullptr) {
    return FolderItem{std::move(name), std::move(own)};
  }
  return std::nullopt;
}

std::optional<FolderItem> FolderWalk::next() {
  for (;;) {
    while (!levels_.empty()) {
      Level& level = levels_.back();
      const std::optional<ListedName> entry = level.listing->next();
      if (!entry) {
        levels_.pop_back();
        continue;
      }
      if (!entry->folder) {
        continue;
      }
      std::unique_ptr<Folder> sub = level.folder->subfolder(entry->name);
      if (sub == nullptr) {
        continue;
      }
      if (auto item = enter(inside(level.name, entry->name), std::move(sub))) {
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
