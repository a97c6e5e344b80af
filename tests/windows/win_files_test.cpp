// The Windows file layer on real files: second names, pipes and devices in
// the place of a file, and reads that wait or never end, broken by
// Ctrl+Break.  A break request stays noted for the rest of the process, so
// each test whose name holds "Break" runs in a process of its own.

#if defined(_WIN32)

#include "platform/windows/win_files.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/windows/break_request.h"
#include "platform/windows/folder_owner.h"

namespace cnfconv::platform {
namespace {

// A fresh folder, the current one while the test runs.
class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::array<char, MAX_PATH> temp{};
    ::GetTempPathA(static_cast<DWORD>(temp.size()), temp.data());
    folder_ = std::string(temp.data()) + "cnfconv-files-" + std::to_string(::GetCurrentProcessId());
    ASSERT_NE(::CreateDirectoryA(folder_.c_str(), nullptr), 0);
    ASSERT_NE(::SetCurrentDirectoryA(folder_.c_str()), 0);
  }
  void TearDown() override {
    for (const char* name : {"BRAXEL.CNF", "BRAXEL.XLT", "NEW.CNF"}) {
      ::DeleteFileA(name);
    }
    ::SetCurrentDirectoryA("..");
    ::RemoveDirectoryA(folder_.c_str());
  }

  static void write_file(const char* name, const std::string& bytes) {
    const HANDLE h = ::CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(h);
  }
  static std::string read_file(const char* name) {
    const HANDLE h = ::CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    std::array<char, 256> buffer{};
    DWORD read = 0;
    ::ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr);
    ::CloseHandle(h);
    return {buffer.data(), read};
  }

  // A pipe of this process's own, its server end; the files open the other.
  static std::string pipe_name(const char* what) {
    return std::string("\\\\.\\pipe\\cnfconv-") + what + "-" +
           std::to_string(::GetCurrentProcessId());
  }
  static HANDLE serve_pipe(const std::string& name) {
    return ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                              4096, 0, nullptr);
  }

  WinFileSystem files;
  std::string folder_;
};

// In a folder of another user no link among the names is followed: a name
// is opened as itself, and a link is refused.
TEST_F(WindowsFiles, NoLinkIsFollowedInAFolderOfAnotherUser) {
  ASSERT_NE(::CreateDirectoryA("theirs", nullptr), 0);
  write_file("theirs\\OLD.CNF", "old record");
  const std::string target = folder_ + "\\theirs\\OLD.CNF";
  const bool linked = ::CreateSymbolicLinkA("theirs\\BRAXEL.CNF", target.c_str(), 0) != 0;
  const DWORD attributes = ::GetFileAttributesA("theirs\\BRAXEL.CNF");
  const bool link_seen = linked && attributes != INVALID_FILE_ATTRIBUTES &&
                         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (link_seen && ::SetCurrentDirectoryA("theirs") != 0) {
    WinFileSystem others(true);
    const OpenResult refused = others.open_read("BRAXEL.CNF");
    EXPECT_EQ(refused.failure, code::kAccessDenied);
    (void)others.close(refused.handle);
    const OpenResult created = others.create("BRAXEL.CNF", DistinctFrom{});
    EXPECT_EQ(created.failure, code::kAccessDenied);
    EXPECT_EQ(read_file("OLD.CNF"), "old record");
    const OpenResult plain = others.open_read("OLD.CNF");
    EXPECT_EQ(plain.failure, code::kNone);
    (void)others.close(plain.handle);
    ::SetCurrentDirectoryA("..");
  }
  ::DeleteFileA("theirs\\BRAXEL.CNF");
  ::DeleteFileA("theirs\\OLD.CNF");
  ::RemoveDirectoryA("theirs");
  if (!link_seen) {
    GTEST_SKIP() << "no symbolic link can be made here";
  }
}

// The test's own folder is the user's; one handed to SYSTEM stands for the
// folder of another user, where the system keeps owners.
TEST_F(WindowsFiles, AFolderHandedToAnotherOwnerIsTheirs) {
  EXPECT_FALSE(owned_by_another(""));
  PSID system = nullptr;
  ASSERT_NE(::ConvertStringSidToSidA("S-1-5-18", &system), 0);
  std::string here = folder_;
  const DWORD set = ::SetNamedSecurityInfoA(here.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                            system, nullptr, nullptr, nullptr);
  ::LocalFree(system);
  if (set != ERROR_SUCCESS || !owned_by_another("")) {
    GTEST_SKIP() << "the system here keeps no other owner for a folder (Wine keeps none)";
  }
  EXPECT_TRUE(owned_by_another(folder_));
}

TEST_F(WindowsFiles, ANewFileThatIsAnotherNameOfAnOldOneIsRefused) {
  write_file("BRAXEL.CNF", "old record");
  write_file("BRAXEL.XLT", "1\r\n2\r\n");
  for (const char* old_name : {"BRAXEL.CNF", "BRAXEL.XLT"}) {
    SCOPED_TRACE(old_name);
    ::DeleteFileA("NEW.CNF");
    ASSERT_NE(::CreateHardLinkA("NEW.CNF", old_name, nullptr), 0);
    const OpenResult old = files.open_read("BRAXEL.CNF");
    ASSERT_EQ(old.failure, code::kNone);
    const OpenResult made = files.create("NEW.CNF", DistinctFrom{old.handle, "BRAXEL.XLT"});
    EXPECT_EQ(made.failure, code::kAccessDenied);
    EXPECT_EQ(made.handle, -1);
    EXPECT_EQ(files.close(old.handle), code::kNone);
  }
  EXPECT_EQ(read_file("BRAXEL.CNF"), "old record");
  EXPECT_EQ(read_file("BRAXEL.XLT"), "1\r\n2\r\n");
}

TEST_F(WindowsFiles, AnExistingFileOfItsOwnIsCut) {
  write_file("BRAXEL.CNF", "old record");
  write_file("NEW.CNF", "an earlier, longer new file");
  const OpenResult old = files.open_read("BRAXEL.CNF");
  const OpenResult made = files.create("NEW.CNF", DistinctFrom{old.handle, "BRAXEL.XLT"});
  ASSERT_EQ(made.failure, code::kNone);
  const std::array<std::uint8_t, 3> bytes = {'n', 'e', 'w'};
  EXPECT_EQ(files.write(made.handle, bytes).count, 3U);
  EXPECT_EQ(files.close(made.handle), code::kNone);
  EXPECT_EQ(read_file("NEW.CNF"), "new");
  (void)files.close(old.handle);
}

TEST_F(WindowsFiles, APipeInThePlaceOfTheNewFileIsRefused) {
  const std::string name = pipe_name("new");
  const HANDLE server = serve_pipe(name);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  EXPECT_EQ(files.create(name, DistinctFrom{}).failure, code::kNotReady);
  ::CloseHandle(server);
}

// A read gives what has come: a writer that stays after the end-of-file
// mark does not hold the reader up.
TEST_F(WindowsFiles, AReadOfAPipeGivesWhatHasCome) {
  const std::string name = pipe_name("some");
  const HANDLE server = serve_pipe(name);
  const OpenResult opened = files.open_read(name);
  ASSERT_EQ(opened.failure, code::kNone);
  DWORD written = 0;
  ::WriteFile(server, "12\x1a", 3, &written, nullptr);
  std::array<std::uint8_t, 4096> buffer{};
  const TransferResult got = files.read_some(opened.handle, buffer);
  EXPECT_EQ(got.count, 3U);
  EXPECT_FALSE(got.broken);
  ::CloseHandle(server);
  // The writer gone, the pipe has ended.
  const TransferResult end = files.read_some(opened.handle, buffer);
  EXPECT_EQ(end.count, 0U);
  EXPECT_EQ(end.failure, code::kNone);
  (void)files.close(opened.handle);
}

TEST_F(WindowsFiles, ABreakEndsTheReadOfAnIdlePipe) {
  const std::string name = pipe_name("idle");
  const HANDLE server = serve_pipe(name);
  const OpenResult opened = files.open_read(name);
  ASSERT_EQ(opened.failure, code::kNone);
  std::thread breaker([] {
    ::Sleep(100);
    break_request::on_control(CTRL_BREAK_EVENT);
  });
  std::array<std::uint8_t, 64> buffer{};
  const TransferResult got = read_all(files, opened.handle, buffer);
  breaker.join();
  EXPECT_TRUE(got.broken);
  EXPECT_EQ(got.count, 0U);
  EXPECT_EQ(got.failure, code::kNone);
  ::CloseHandle(server);
}

// Under Wine the Unix devices are files on drive Z:.
TEST_F(WindowsFiles, ABreakEndsAReadWithoutEnd) {
  const OpenResult opened = files.open_read("Z:\\dev\\zero");
  if (opened.failure != code::kNone) {
    GTEST_SKIP() << "no device without end here";
  }
  std::thread breaker([] {
    ::Sleep(100);
    break_request::on_control(CTRL_BREAK_EVENT);
  });
  std::array<std::uint8_t, 4096> buffer{};
  std::size_t reads = 0;
  TransferResult got;
  do {
    got = files.read_some(opened.handle, buffer);
    ++reads;
  } while (!got.broken && got.failure == code::kNone);
  breaker.join();
  EXPECT_GT(reads, 1U);
  EXPECT_EQ(got.failure, code::kNone);
}

}  // namespace
}  // namespace cnfconv::platform

#endif  // _WIN32
