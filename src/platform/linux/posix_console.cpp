#include "platform/linux/posix_console.h"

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

#include "platform/linux/break_request.h"
#include "platform/linux/terminal.h"
#include "platform/linux/write_all.h"
#include "terminal/cp437.h"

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
  break_request::install();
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
    terminal::enter(keyboard_fd_);
  }
  const char* term = std::getenv("TERM");
  if (::isatty(screen_fd_) != 0 && (term == nullptr || std::string_view(term) != "dumb")) {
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

std::optional<std::uint8_t> PosixConsole::read_key() {
  return keys_.read_key([this](int timeout_ms) { return next_byte(timeout_ms); },
                        break_request::requested, break_request::note);
}

KeyboardByte PosixConsole::next_byte(int timeout_ms) {
  using Came = KeyboardByte::Came;
  if (keys_ended_) {
    return {Came::kEnd};
  }
  for (;;) {
    // A job in the background reads at once, so that the read stops it
    // (SIGTTIN) as the shell expects of a job that wants its keys; it comes
    // back without a byte once the job is continued.  A wait would end
    // only when a key came, and that key would be the shell's.
    if (keyboard_is_terminal_ && terminal::in_background()) {
      if (break_request::requested()) {
        return {Came::kBreak};
      }
    } else {
      const WaitResult waited = break_request::wait_readable(keyboard_fd_, timeout_ms);
      if (waited == WaitResult::kTimedOut) {
        return {Came::kTimedOut};
      }
      if (waited == WaitResult::kBreak) {
        return {Came::kBreak};
      }
    }
    // One byte at a time: what the run does not take stays for whoever
    // reads the keyboard next.
    std::uint8_t byte = 0;
    const ssize_t n = ::read(keyboard_fd_, &byte, 1);
    if (n == 1 && keyboard_is_terminal_ && terminal::is_break_key(byte)) {
      break_request::note();
      return {Came::kBreak};
    }
    if (n == 1) {
      return {Came::kByte, byte};
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    keys_ended_ = true;
    return {Came::kEnd};
  }
}

bool PosixConsole::break_requested() const { return break_request::requested(); }

void PosixConsole::discard_typeahead() {
  keys_.clear();
  if (keyboard_is_terminal_) {
    terminal::discard_input();
  }
}

void PosixConsole::release() { terminal::restore(); }

}  // namespace cnfconv::platform
