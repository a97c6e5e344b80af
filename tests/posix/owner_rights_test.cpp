// Root acting for the owner of a folder has the owner's rights and no
// more, on this thread alone: the owner's user and groups, none of root's
// capabilities (so no block kept for root and no quota is passed over),
// and no groups at all for an owner the user database does not know.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/linux/folder_access.h"

namespace cnfconv::platform {
namespace {

namespace fs = std::filesystem;

// A line of this thread's status ("CapEff:", "Groups:", "Uid:"), behind
// its name.
std::string status_line(const std::string& name) {
  std::ifstream status("/proc/thread-self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name)) {
      const std::size_t at = line.find_first_not_of(" \t", name.size());
      return at == std::string::npos ? "" : line.substr(at);
    }
  }
  return "?";
}

TEST(OwnerRights, AnUnknownOwnersRightsWithoutCapabilitiesOrGroups) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root takes the rights of a folder's owner";
  }
  const fs::path folder =
      fs::temp_directory_path() / ("owner-rights." + std::to_string(::getpid()));
  fs::create_directory(folder);
  ASSERT_EQ(::chown(folder.c_str(), 61003, 61003), 0);
  const std::string before = status_line("CapEff:");
  const std::string groups_before = status_line("Groups:");
  // A thread that was there before looks while the rights are held.
  std::string beside;
  std::promise<void> held;
  std::thread other([&beside, seen = held.get_future()]() mutable {
    seen.wait();
    beside = status_line("CapEff:");
  });
  {
    const FolderAccess access(folder.string());
    ASSERT_EQ(access.trust(), Trust::kAsOwner);
    const OwnerRights rights(access);
    ASSERT_TRUE(rights.held());
    EXPECT_EQ(status_line("CapEff:"), "0000000000000000");
    EXPECT_EQ(status_line("Groups:"), "");
    // The file system's user is the owner; another thread is root still.
    EXPECT_NE(status_line("Uid:").find("61003"), std::string::npos) << status_line("Uid:");
    held.set_value();
    other.join();
  }
  EXPECT_EQ(beside, before);
  EXPECT_EQ(status_line("CapEff:"), before);
  EXPECT_EQ(status_line("Groups:"), groups_before);
  fs::remove(folder);
}

}  // namespace
}  // namespace cnfconv::platform
