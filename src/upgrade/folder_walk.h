#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversion/folder.h"

namespace cnfconv::upgrade {

// A folder to work on, with the name it is told by.
struct FolderItem {
  std::string name;
  std::unique_ptr<Folder> folder;
};

// The folders named on the command line, one at a time; with `recursive`,
// every folder at or below each of them that holds a BRAXEL.CNF (or a
// braxel.cnf, which gets its hint), in the order the system lists them.
// A folder below a named one is opened from its parent's descriptor,
// never through a symbolic link, so a folder swapped for a link while the
// walk goes on leads nowhere else.  The walk holds one listing a level, so
// what it keeps does not grow with the number of folders.
class FolderWalk {
 public:
  FolderWalk(std::vector<std::string> names, bool recursive)
      : names_(std::move(names)), recursive_(recursive) {}

  std::optional<FolderItem> next();
  // How many folders there are in all, where that is known beforehand.
  [[nodiscard]] std::optional<std::size_t> total() const {
    return recursive_ ? std::nullopt : std::optional<std::size_t>(names_.size());
  }

 private:
  struct Level {
    std::string name;
    std::unique_ptr<Folder> folder;
    std::unique_ptr<FolderListing> listing;
  };

  // Enters the folder; gives it when it holds the old record.
  std::optional<FolderItem> enter(std::string name, std::unique_ptr<Folder> folder);

  std::vector<std::string> names_;
  std::size_t next_name_ = 0;
  bool recursive_;
  std::vector<Level> levels_;
};

}  // namespace cnfconv::upgrade
