#pragma once

#include <cstddef>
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

// The longest name a folder is told by: a path longer than that cannot be
// given to any program, so the middle of such a one is left out.
inline constexpr std::size_t kLongestName = 4095;

// The folders named on the command line, one at a time; with `recursive`,
// every folder at or below each of them that holds a BRAXEL.CNF (or a
// braxel.cnf, which gets its hint), the folders of each level in the order
// of their names' bytes, so that two walks of the same tree come out
// alike.  A folder below a named one is opened from its parent's
// descriptor, never through a symbolic link, so a folder swapped for a
// link while the walk goes on leads nowhere else.  The walk holds a level's
// folder names and its own name alone, one level at a time from the top
// down, so what it keeps grows with neither the number of folders nor the
// square of the depth.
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
    std::string name;  // the operand at the top, else the folder's own name
    std::unique_ptr<Folder> folder;
    std::vector<std::string> folders;  // the folders in it, by their names' bytes
    std::size_t next = 0;
  };

  // Enters the folder; gives it when it holds the old record.
  std::optional<FolderItem> enter(std::string name, std::unique_ptr<Folder> folder);
  // The name of the folder `last` in the deepest level, as it is told.
  [[nodiscard]] std::string told(const std::string& last) const;

  std::vector<std::string> names_;
  std::size_t next_name_ = 0;
  bool recursive_;
  std::vector<Level> levels_;
};

}  // namespace cnfconv::upgrade
