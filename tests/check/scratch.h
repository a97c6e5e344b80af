#pragma once

// A scratch folder for one case, removed afterwards, and the ways the
// cases lay out BRAXEL folders in it.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace cnfconv::check::testing {

class Scratch {
 public:
  Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The folder's files, as the cases name them.
class Layout {
 public:
  explicit Layout(std::filesystem::path folder) : folder_(std::move(folder)) {}
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  [[nodiscard]] std::filesystem::path operator/(const std::string& name) const {
    return folder_ / name;
  }

  void write(const std::string& name, const std::string& bytes) const;
  // The BRAXEL.* files of samples/<sample>.
  void sample(const std::string& sample) const;
  void symlink(const std::string& target, const std::string& name) const;
  void hard_link(const std::string& existing, const std::string& name) const;
  void fifo(const std::string& name) const;
  void socket(const std::string& name) const;
  void folder(const std::string& name) const;
  void mode(const std::string& name, unsigned mode) const;
  void remove(const std::string& name) const;
  // Hands everything in the folder, the folder too, to the user.
  void own(uid_t user) const;

 private:
  std::filesystem::path folder_;
};

// The bytes of a file; empty where there is none to read.
std::string file_bytes(const std::filesystem::path& path);
// Writes the file and gives it the mode.
void write_file(const std::filesystem::path& path, const std::string& bytes, unsigned mode);

// The user of no privilege whom the cases hand folders to.
inline constexpr uid_t kNobody = 65534;
// Makes this process that user, its groups too, for good; false when the
// system refuses.
bool become_nobody();

// A text of `size` bytes for files only root may read, with the marker in
// it every few bytes, so that no piece of it can turn up unnoticed.
inline constexpr std::string_view kRootOnly = "ROOT-ONLY";
std::string root_only_text(std::size_t size);

// An old record of `size` bytes: release 2.x text "2.3" at the end of a
// 1368-byte record, release 3.x text "3.1" at the end of a 2048-byte one,
// where the file reaches that far.
std::string old_record(std::size_t size);

}  // namespace cnfconv::check::testing
