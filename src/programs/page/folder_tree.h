#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/folder_upgrade.h"
#include "engine/outcome_output.h"
#include "platform/memory/memory_folder.h"

namespace cnfconv::platform {

// A tree of folders given to the page (a folder chosen or dropped), each
// folder held in memory with the files that cnfupgrade's upgrade of it
// reads or changes; the page keeps the others as they are.  Its folders
// are upgraded by cnfupgrade's own steps, on the copy in memory, and on
// the folder itself through a mirror when the page may write there.
class FolderTree {
 public:
  // Whether the upgrade of a folder reads or changes a file of this name.
  static bool wanted(std::string_view name);

  void clear();
  // A file at its path in the tree, the names apart by '/':
  // "sites/7/BRAXEL.CNF".  `modified`: as MemoryFile's.
  void put(std::string_view path, std::vector<std::uint8_t> bytes, double modified);

  // The folders that hold a BRAXEL.CNF (in any case), by their paths in
  // byte order, as cnfupgrade -r finds them.
  [[nodiscard]] std::vector<std::string> braxel_folders() const;
  [[nodiscard]] MemoryFolder* folder(std::string_view path);

  // Upgrades the folder (or tells what its upgrade would do, in a dry run),
  // and keeps what became of it for the report.  With a mirror, each change
  // is made on the folder itself first.
  upgrade::FolderOutcome upgrade(std::string_view path, const upgrade::Task& task,
                                 FolderMirror* mirror);
  // Whether the files in memory are all the folder's files of their names:
  // not where two of its names are one to MS-DOS (BRAXEL.CNF and
  // braxel.cnf), which the upgrade then leaves alone.
  [[nodiscard]] bool whole(std::string_view path) const;

  // What became of each folder upgraded since the last clear, one line each
  // as cnfupgrade prints it, then its summary line; each with CR LF.
  [[nodiscard]] std::string report() const;
  // What became of the folder, in cnfupgrade's words, without its name.
  [[nodiscard]] static std::string outcome_text(const std::string& path,
                                                const upgrade::FolderOutcome& outcome,
                                                const upgrade::Task& task);

 private:
  struct Entry {
    MemoryFolder folder;
    std::string clash;  // two names of the folder that are one to MS-DOS
  };
  struct Done {
    std::string path;
    upgrade::FolderOutcome outcome;
  };

  std::map<std::string, std::unique_ptr<Entry>, std::less<>> folders_;
  std::vector<Done> done_;
  upgrade::Task task_;
};

}  // namespace cnfconv::platform
