// cnfupgrade -r over a tree as deep as anyone may make it: 1,500 levels
// of 250-byte names, a record at the middle and one at the bottom.  Both
// are upgraded, the memory the run takes stays small, and no line grows
// past what a path can be.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "scratch.h"

namespace cnfconv::check::testing {
namespace {

namespace fs = std::filesystem;

const std::string kUpgrade = CNFUPGRADE_PROGRAM;
const fs::path kSamples = CNFCONV_SAMPLES_DIR;

constexpr int kLevels = 1500;
constexpr std::size_t kNameLength = 250;

// Under AddressSanitizer the peak is the sanitizer's: it keeps what was
// freed for a while, so the bound holds only for a plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakIsTheProgramsOwn = false;
#else
constexpr bool kPeakIsTheProgramsOwn = true;
#endif

std::string level_name(int level) {
  std::string name = std::to_string(level) + "-";
  name.resize(kNameLength, 'd');
  return name;
}

void put(int dir, const char* name, const std::string& bytes) {
  const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

std::string read_at(int dir, const char* name) {
  const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC);
  std::string bytes(8192, '\0');
  const ssize_t n = fd < 0 ? 0 : ::read(fd, bytes.data(), bytes.size());
  if (fd >= 0) {
    ::close(fd);
  }
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

// Removes what the folder holds, level by level, through descriptors:
// a path this deep is too long to name.
void empty_folder(int dir) {
  DIR* listing = ::fdopendir(::dup(dir));
  ASSERT_NE(listing, nullptr);
  std::vector<std::pair<std::string, bool>> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.emplace_back(name, entry->d_type == DT_DIR);
    }
  }
  ::closedir(listing);
  for (const auto& [name, folder] : names) {
    if (folder) {
      const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(sub, 0);
      empty_folder(sub);
      ::close(sub);
    }
    ASSERT_EQ(::unlinkat(dir, name.c_str(), folder ? AT_REMOVEDIR : 0), 0) << name;
  }
}

TEST(DeepTree, UpgradedWithLittleMemoryAndLinesOfAUsableLength) {
  Scratch scratch;
  const std::string old31 = file_bytes(kSamples / "3.1/BRAXEL.CNF");
  const std::string new31 = file_bytes(kSamples / "3.1/expected-NEW.CNF");
  std::vector<int> dirs{::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  for (int level = 0; level < kLevels; ++level) {
    const std::string name = level_name(level);
    ASSERT_EQ(::mkdirat(dirs.back(), name.c_str(), 0755), 0) << level;
    dirs.push_back(::openat(dirs.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(dirs.back(), 0) << level;
    if (level == kLevels / 2 || level == kLevels - 1) {
      put(dirs.back(), "BRAXEL.CNF", old31);
    }
  }
  for (const bool json : {true, false}) {
    SCOPED_TRACE(json ? "--json" : "text");
    RunSettings settings;
    settings.limit = std::chrono::seconds(120);
    std::vector<std::string> argv = {kUpgrade, "-r", "--", scratch.path().string()};
    if (json) {
      argv.insert(argv.begin() + 1, "--json");
    }
    const Ran ran = run_program(argv, settings);
    EXPECT_EQ(ran.status, 0) << ran.out.substr(0, 2000) << ran.err;
    if (kPeakIsTheProgramsOwn) {
      EXPECT_LT(ran.peak_kib, 64 * 1024);
    }
    std::istringstream lines(ran.out);
    int told = 0;
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LT(line.size(), 16384U);
      if (json) {
        const nlohmann::json object = nlohmann::json::parse(line);
        EXPECT_EQ(object["action"], "upgraded");
        EXPECT_LE(object["folder"].get<std::string>().size(), 4095U);
        EXPECT_NE(object["folder"].get<std::string>().find("folders left out]"), std::string::npos);
        ++told;
      }
    }
    if (json) {
      EXPECT_EQ(told, 2);
      EXPECT_EQ(read_at(dirs[kLevels / 2 + 1], "BRAXEL.CNF"), new31);
      EXPECT_EQ(read_at(dirs[kLevels], "BRAXEL.CNF"), new31);
      EXPECT_EQ(read_at(dirs[kLevels], "BRAXEL.OLD"), old31);
    } else {
      EXPECT_NE(ran.out.find("2 folders: 0 upgraded, 2 already"), std::string::npos);
    }
  }
  empty_folder(dirs[0]);
  for (const int dir : dirs) {
    ::close(dir);
  }
}

}  // namespace
}  // namespace cnfconv::check::testing
