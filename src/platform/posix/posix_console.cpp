#include "platform/posix/posix_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/common/cp437.h"
#include "platform/posix/break_signals.h"
#include "platform/posix/terminal_modes.h"
#include "platform/posix/terminal_signals.h"
#include "platform/posix/write_all.h"

namespace cnfconv::platform {
namespace {

// Normal intensity, no blinking: the starting colour of the screen.
constexpr std::string_view kLowIntensity = "\x1b[22;25m";

ScreenText::Charset locale_charset() {
  (void)std::setlocale(LC_CTYPE, "");
  const char* codeset = ::nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr &&
                    (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  return utf8 ? ScreenText::Charset::kUtf8 : ScreenText::Charset::kAscii;
}

// Whether the byte shows differently in ASCII and in UTF-8.
bool needs_charset(std::uint8_t byte) {
  return !acts_on_display(byte) && cp437_glyph(byte) >= 0x80;
}

int access_mode(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags < 0 ? -1 : flags & O_ACCMODE;
}

bool same_terminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
         sa.st_rdev == sb.st_rdev;
}

// `path` opened for writing when it is the terminal `keyboard`, else -1.
int open_if_same(const char* path, int keyboard) {
  const int fd = ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && !same_terminal(fd, keyboard)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The terminal `keyboard` opened for the screen: as the controlling
// terminal, or by its name when it is another one; -1 when neither opens.
int open_screen_of(int keyboard) {
  const int tty = open_if_same("/dev/tty", keyboard);
  if (tty >= 0) {
    return tty;
  }
  std::array<char, 256> name{};
  if (::ttyname_r(keyboard, name.data(), name.size()) == 0) {
    return open_if_same(name.data(), keyboard);
  }
  return -1;
}

}  // namespace

PosixConsole::~PosixConsole() {
  release();
  if (opened_screen_fd_ >= 0) {
    ::close(opened_screen_fd_);
  }
}

void PosixConsole::prepare() {
  BreakSignals::install();
  // A standard input open only for writing gives no keys: it would never
  // become readable.
  const int mode = access_mode(keyboard_fd_);
  keys_ended_ = mode < 0 || mode == O_WRONLY;
  keyboard_is_terminal_ = !keys_ended_ && ::isatty(keyboard_fd_) != 0;
  if (keyboard_is_terminal_) {
    opened_screen_fd_ = open_screen_of(keyboard_fd_);
    if (opened_screen_fd_ >= 0) {
      screen_fd_ = opened_screen_fd_;
    } else if (mode == O_RDWR) {
      screen_fd_ = keyboard_fd_;  // no descriptor left to open one: this one writes too
    }
    // Only a terminal needs its settings given back on the way out.
    TerminalSignals::install();
    TerminalModes::enter(keyboard_fd_);
  }
  screen_is_terminal_ = ::isatty(screen_fd_) != 0;
}

void PosixConsole::low_intensity() {
  const char* term = std::getenv("TERM");
  if (screen_is_terminal_ && (term == nullptr || std::string_view(term) != "dumb")) {
    write_raw(kLowIntensity.data(), kLowIntensity.size());
  }
}

// Loading the locale is a good part of the start-up, and the charset only
// matters for bytes whose glyph lies outside ASCII, which the dialogue
// itself never writes: the locale is looked at when the first such byte
// comes, if ever.  The text written until then renders the same in both
// charsets.
void PosixConsole::write(std::span<const std::uint8_t> text) {
  if (!charset_settled_ && std::ranges::any_of(text, needs_charset)) {
    charset_settled_ = true;
    text_.set_charset(locale_charset());
  }
  std::string out;
  text_.render(text, out);
  write_raw(out.data(), out.size());
}

// A screen that takes nothing more: nothing to be done, the run goes on.
void PosixConsole::write_raw(const char* data, std::size_t size) const {
  (void)write_all(screen_fd_, data, size);
}

// Bytes are read until they make a key; within a sequence the next byte
// may take a little while, outside one the wait has no end.
std::optional<std::uint8_t> PosixConsole::read_key() {
  for (;;) {
    if (BreakSignals::requested()) {
      return std::nullopt;
    }
    if (const std::optional<std::uint8_t> key = keys_.next()) {
      return key;
    }
    const int byte = next_byte(keys_.wait_ms());
    if (byte == kEnd) {
      BreakSignals::note();  // the end of the keys is a break request
      return std::nullopt;
    }
    if (byte != kWoken) {
      keys_.take(byte == kTimedOut ? std::nullopt : std::optional(static_cast<std::uint8_t>(byte)));
    }
  }
}

int PosixConsole::next_byte(int timeout_ms) {
  if (keys_ended_) {
    return timeout_ms < 0 ? kEnd : kTimedOut;
  }
  for (;;) {
    // A job in the background reads at once, so that the read stops it
    // (SIGTTIN) as the shell expects of a job that wants its keys; it comes
    // back without a byte once the job is continued.  A wait would end
    // only when a key came, and that key would be the shell's.
    if (keyboard_is_terminal_ && TerminalModes::in_background()) {
      if (BreakSignals::requested()) {
        return kWoken;
      }
    } else {
      const WaitResult waited = BreakSignals::wait_readable(keyboard_fd_, timeout_ms);
      if (waited == WaitResult::kTimedOut) {
        return kTimedOut;
      }
      if (waited == WaitResult::kBreak) {
        return kWoken;
      }
    }
    // One byte at a time: what the run does not take stays for whoever
    // reads the keyboard next.
    std::uint8_t byte = 0;
    const ssize_t n = ::read(keyboard_fd_, &byte, 1);
    if (n == 1 && keyboard_is_terminal_ && TerminalModes::is_break_key(byte)) {
      BreakSignals::note();
      return kWoken;
    }
    if (n == 1) {
      return byte;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    keys_ended_ = true;
    return timeout_ms < 0 ? kEnd : kTimedOut;
  }
}

bool PosixConsole::break_requested() const { return BreakSignals::requested(); }

void PosixConsole::discard_typeahead() {
  keys_.clear();
  if (keyboard_is_terminal_) {
    TerminalModes::discard_input();
  }
}

void PosixConsole::release() { TerminalModes::restore(); }

}  // namespace cnfconv::platform
