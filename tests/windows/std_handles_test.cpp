// cnfconv.exe started with standard handles that are missing, invalid, or
// a pipe whose writer has gone: the keys end (a break), a missing standard
// output loses the report but not the exit status, and a missing screen
// never stops the run.

#if defined(_WIN32)

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/expected_run.h"

namespace cnfconv::platform {
namespace {

// A path of the build machine as the Windows program sees it: Wine shows
// the whole file system as drive Z:.
std::filesystem::path windows_path(std::string path) {
  if (!path.empty() && path.front() == '/') {
    path.insert(0, "Z:");
  }
  return std::filesystem::path(path).make_preferred();
}

const std::filesystem::path kProgram = windows_path(CNFCONV_PROGRAM);
const std::filesystem::path kSamples = windows_path(CNFCONV_SAMPLES_DIR);

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder, removed with everything in it at the end.
class Folder {
 public:
  explicit Folder(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              ("cnfconv-handles-" + std::to_string(::GetCurrentProcessId()) + "-" + name)) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

SECURITY_ATTRIBUTES inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

// A file to take what the program writes.
HANDLE output_file(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES sa = inheritable();
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The reading end of a pipe that holds `keys` and whose writer is gone.
HANDLE ended_pipe(const std::string& keys) {
  SECURITY_ATTRIBUTES sa = inheritable();
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (::CreatePipe(&read, &write, &sa, 0) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  DWORD written = 0;
  ::WriteFile(write, keys.data(), static_cast<DWORD>(keys.size()), &written, nullptr);
  ::CloseHandle(write);
  return read;
}

enum class In { kMissing, kInvalid, kPipe };
enum class Out { kMissing, kFile };

struct Case {
  const char* name;
  In in;
  std::string keys;  // kPipe: what the pipe holds
  Out out;
  Out err;
  bool old_file;  // BRAXEL.CNF there
  DWORD status;
  std::string screen_end;  // standard error, when a file
  bool converted;
};

HANDLE output_handle(Out kind, const std::filesystem::path& path) {
  return kind == Out::kFile ? output_file(path) : nullptr;
}

HANDLE input_handle(In kind, const std::string& keys) {
  switch (kind) {
    case In::kMissing:
      return nullptr;
    case In::kInvalid:
      return INVALID_HANDLE_VALUE;
    case In::kPipe:
      return ended_pipe(keys);
  }
  return nullptr;
}

TEST(StandardHandles, MissingOrEnded) {
  const std::string& prompt = testing::kPrompt;
  const std::string reminder = testing::kReminder + "\r\n";
  const Case cases[] = {
      {"no input", In::kMissing, "", Out::kFile, Out::kFile, true, 255,
       prompt + testing::kBreakLine, false},
      {"invalid input", In::kInvalid, "", Out::kFile, Out::kFile, true, 255,
       prompt + testing::kBreakLine, false},
      {"an ended pipe", In::kPipe, "", Out::kFile, Out::kFile, true, 255,
       prompt + testing::kBreakLine, false},
      {"an ended pipe after a key", In::kPipe, "x", Out::kFile, Out::kFile, true, 255,
       prompt + testing::kBreakLine, false},
      {"keys, then an ended pipe", In::kPipe, "2", Out::kFile, Out::kFile, true, 0, reminder, true},
      {"no output", In::kPipe, "2", Out::kMissing, Out::kFile, true, 0, reminder, true},
      {"no output, a report", In::kPipe, "2", Out::kMissing, Out::kFile, false, 2,
       testing::kOpeningCnf + "\r\n", false},
      {"no screen", In::kPipe, "2", Out::kFile, Out::kMissing, true, 0, "", true},
      {"nothing at all", In::kMissing, "", Out::kMissing, Out::kMissing, true, 255, "", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Folder folder(std::to_string(n++));
    const std::filesystem::path work = folder.path() / "work";
    std::filesystem::create_directory(work);
    if (c.old_file) {
      std::filesystem::copy_file(kSamples / "3.1" / "BRAXEL.CNF", work / "BRAXEL.CNF");
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_handle(c.in, c.keys);
    startup.hStdOutput = output_handle(c.out, folder.path() / "stdout");
    startup.hStdError = output_handle(c.err, folder.path() / "stderr");
    std::wstring command = L"\"" + kProgram.wstring() + L"\"";
    PROCESS_INFORMATION process{};
    // No console: the screen is standard error, the keys standard input.
    const BOOL started =
        ::CreateProcessW(kProgram.c_str(), command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                         nullptr, work.c_str(), &startup, &process);
    for (const HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
      if (h != nullptr && h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
      }
    }
    ASSERT_NE(started, 0) << ::GetLastError();
    ASSERT_EQ(::WaitForSingleObject(process.hProcess, 30'000), WAIT_OBJECT_0);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);

    EXPECT_EQ(status, c.status);
    if (c.out == Out::kFile) {
      EXPECT_EQ(file_bytes(folder.path() / "stdout"), "");
    }
    if (c.err == Out::kFile) {
      const std::string screen = file_bytes(folder.path() / "stderr");
      EXPECT_TRUE(screen.ends_with(c.screen_end)) << screen;
    }
    const std::string expected = file_bytes(kSamples / "3.1" / "expected-NEW.CNF");
    EXPECT_EQ(file_bytes(work / "NEW.CNF") == expected, c.converted);
  }
}

}  // namespace
}  // namespace cnfconv::platform

#endif  // _WIN32
