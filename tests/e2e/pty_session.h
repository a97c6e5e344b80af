#pragma once

// Runs the built program as a user would: in a folder of its own, on a
// pseudo-terminal that the test types into and reads from, with standard
// output caught apart from the screen.

#include <sys/types.h>
#include <termios.h>

#include <array>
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
  std::filesystem::path program;         // empty: the program under test
  std::vector<std::string> environment;  // NAME=value, beside TERM, LANG and PATH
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

  // The states a Unix shell can start a program in.
  std::array<bool, 3> closed{};      // standard descriptors 0, 1, 2 closed at the start
  bool stdout_reader_gone = false;   // standard output a pipe whose reading end is closed
  bool stderr_pipe = false;          // kTerminal, kPipe: standard error a pipe, read as the screen
  std::vector<int> blocked_signals;  // held back at the start, as a parent may leave them
  std::vector<int> ignored_signals;  // ignored at the start, as nohup leaves SIGHUP
  long open_files_limit = -1;        // RLIMIT_NOFILE, or -1 for none
  // kTerminal, kPipe: false for a terminal that is not the controlling
  // terminal, as under setsid: the program leads a session without one.
  bool controlling_terminal = true;
  enum class Job {
    kNone,        // the program leads a session of its own on the terminal
    kForeground,  // a job of a small shell that leads the session: in the foreground
    kBackground,  // ... in the background
  };
  Job job = Job::kNone;
  // kBackground: once the job stops, the shell brings it to the
  // foreground, as `fg` does, when PtySession::foreground() asks.
  bool foreground_when_asked = false;
  bool stdin_write_only = false;  // standard input the writing end of a pipe someone reads
  bool keys_held_open = false;    // kPipe, kNoTerminal: the pipe ends only at end_keys()
};

// The path of the program under test.
std::filesystem::path program();
// The same program with faults that no disk or terminal here gives, put
// into its calls of close() and write() (fault_shim.cpp); CNFCONV_FAULT in
// its environment names one.
std::filesystem::path program_with_faults();

class PtySession {
 public:
  explicit PtySession(const SpawnOptions& options);
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  ~PtySession();

  // Types bytes on the terminal, as keys (or, for 0x03, the interrupt key).
  void type(std::string_view keys) const;
  // kPipe, kNoTerminal with keys_held_open: more keys on the pipe, and its
  // end.
  void pipe_keys(std::string_view keys) const;
  void end_keys();
  // Sends the signal to the program (not to the shell of a job).
  void send_signal(int signal) const;
  // foreground_when_asked: the job's shell brings it to the foreground
  // once it has stopped, now or later.
  void foreground() const;
  // Waits until the program is stopped (true), or runs again (false given),
  // or the time is up.
  bool wait_stopped(bool stopped = true, std::chrono::milliseconds limit = 5s);
  // Waits until the terminal is in the raw mode of the dialogue (no line
  // editing, no echo), or the time is up.
  bool wait_raw_mode(std::chrono::milliseconds limit = 5s);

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
  [[nodiscard]] termios terminal_settings() const;
  // The bytes typed on the terminal that nobody has read.
  [[nodiscard]] int unread_input() const;
  // A job's stops, by the signal that stopped it; once it has ended.
  [[nodiscard]] std::vector<int> job_stops();
  // Gives the terminal the settings it had before the start, as a shell
  // does when a job stops.
  void reset_terminal() const;

 private:
  void pump(std::chrono::milliseconds limit);
  void drain_pipes();

  int master_ = -1;
  int slave_ = -1;
  int stdin_pipe_ = -1;
  int stdout_pipe_ = -1;
  int stderr_pipe_ = -1;
  int held_reader_ = -1;  // the reading end of a write-only standard input
  int job_report_ = -1;   // where a job's shell tells of its stops
  int foreground_ = -1;   // where the test asks a job's shell for fg
  pid_t child_ = -1;
  pid_t program_ = -1;  // the program itself: the child, or the job of its shell
  std::unique_ptr<ScratchFolder> program_copy_;
  termios before_{};
  std::string screen_;
  std::string stdout_;
};

// The screen with CR LF turned into LF and the low intensity sequence left
// out, for comparing with expected lines.
std::string plain_lines(std::string_view screen);

}  // namespace cnfconv::e2e
