#pragma once

// Runs the built program as a user would: in a folder of its own, on a
// pseudo-terminal that the test types into and reads from, with standard
// output caught apart from the screen.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cnfconv::e2e {

using namespace std::chrono_literals;

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, std::string_view bytes) const;
  void copy_from(const std::filesystem::path& file) const;
  // The content of a file; nothing for what is no file.
  [[nodiscard]] std::string read(const std::string& name) const;
  [[nodiscard]] bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

struct SpawnOptions {
  enum class Keys {
    kTerminal,    // keys typed on the terminal
    kPipe,        // keys from a pipe on standard input, the terminal still there
    kNoTerminal,  // keys from a pipe, and no terminal at all: the screen is standard error
  };
  std::filesystem::path folder;
  Keys keys = Keys::kTerminal;
  std::string piped_keys;  // kPipe and kNoTerminal: the whole of standard input
  std::string term = "xterm";
  std::string lang = "C.UTF-8";
  long file_size_limit = -1;     // RLIMIT_FSIZE in bytes, or -1 for none
  long stack_limit = -1;         // RLIMIT_STACK in bytes, or -1 for as it is
  bool drop_privileges = false;  // run as nobody (when the test runs as root)
};

// The path of the program under test.
std::filesystem::path program();

class PtySession {
 public:
  explicit PtySession(const SpawnOptions& options);
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  ~PtySession();

  // Types bytes on the terminal, as keys (or, for 0x03, the interrupt key).
  void type(std::string_view keys) const;
  void send_signal(int signal) const;

  // Reads the screen until it holds `text`, or the time is up.
  bool wait_for_screen(std::string_view text, std::chrono::milliseconds limit = 5s);
  // Waits for the program to end and gives its exit status, 128 + the signal
  // number when a signal ended it, or -1 when it did not end in time (it is
  // killed then).
  int wait_exit(std::chrono::milliseconds limit = 10s);

  // What reached the screen, byte for byte: the terminal, or standard
  // error when there is none.
  [[nodiscard]] const std::string& screen() const { return screen_; }
  [[nodiscard]] const std::string& standard_output() const { return stdout_; }
  // Whether the terminal's settings are those it had before the start.
  [[nodiscard]] bool terminal_restored() const;
  [[nodiscard]] bool has_terminal() const { return master_ >= 0; }

 private:
  void pump(std::chrono::milliseconds limit);
  void drain_pipes();

  int master_ = -1;
  int slave_ = -1;
  int stdin_pipe_ = -1;
  int stdout_pipe_ = -1;
  int stderr_pipe_ = -1;
  pid_t child_ = -1;
  std::unique_ptr<ScratchFolder> program_copy_;
  termios before_{};
  std::string screen_;
  std::string stdout_;
};

// The screen with CR LF turned into LF and the low intensity sequence left
// out, for comparing with expected lines.
std::string plain_lines(std::string_view screen);

}  // namespace cnfconv::e2e
