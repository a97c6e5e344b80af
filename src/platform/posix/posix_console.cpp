#include "platform/posix/posix_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <termios.h>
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
#include "platform/common/key_decoder.h"
#include "platform/posix/break_signals.h"

namespace cnfconv::platform {
namespace {

// How long the rest of an escape sequence may take before a lone Esc is
// taken as the key itself.
constexpr int kEscapeWaitMs = 100;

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

}  // namespace

PosixConsole::~PosixConsole() {
  release();
  if (tty_fd_ >= 0) {
    ::close(tty_fd_);
  }
}

void PosixConsole::prepare() {
  BreakSignals::install();
  tty_fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  screen_fd_ = tty_fd_ >= 0 ? tty_fd_ : STDERR_FILENO;
  screen_is_terminal_ = ::isatty(screen_fd_) != 0;
  keyboard_is_terminal_ = ::isatty(keyboard_fd_) != 0;
  modes_.enter(screen_is_terminal_ ? screen_fd_ : -1, keyboard_is_terminal_ ? keyboard_fd_ : -1);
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

void PosixConsole::write_raw(const char* data, std::size_t size) const {
  while (size > 0) {
    const ssize_t n = ::write(screen_fd_, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // a screen that takes nothing more: nothing to be done
    }
  }
}

std::optional<std::uint8_t> PosixConsole::read_key() {
  while (keys_.empty()) {
    if (BreakSignals::requested()) {
      return std::nullopt;
    }
    if (!read_keystroke()) {
      BreakSignals::note();  // the end of the keys is a break request
      return std::nullopt;
    }
  }
  if (BreakSignals::requested()) {
    return std::nullopt;
  }
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

bool PosixConsole::read_keystroke() {
  const int first = next_byte(-1);
  if (first == kEnd) {
    return false;
  }
  if (first == kWoken) {
    return true;
  }
  if (first != kEscape) {
    keys_.push_back(static_cast<std::uint8_t>(first));
    return true;
  }
  std::array<std::uint8_t, 16> sequence{kEscape};
  std::size_t length = 1;
  for (;;) {
    const bool full = length == sequence.size();
    int more = kTimedOut;
    EscapeKey key = decode_escape(std::span(sequence).first(length), full);
    if (key.kind == EscapeKey::Kind::kNeedMore) {
      more = next_byte(kEscapeWaitMs);
      if (more == kWoken) {
        return true;
      }
      if (more >= 0) {
        sequence[length++] = static_cast<std::uint8_t>(more);
        continue;
      }
      key = decode_escape(std::span(sequence).first(length), true);
    }
    switch (key.kind) {
      case EscapeKey::Kind::kScanCode:
        keys_.push_back(0);
        keys_.push_back(key.scan);
        break;
      case EscapeKey::Kind::kLoneEscape:
        keys_.push_back(kEscape);
        break;
      case EscapeKey::Kind::kUnknown:
      case EscapeKey::Kind::kNeedMore:
        break;
    }
    // Bytes behind the key start keys of their own.
    const std::size_t taken = key.kind == EscapeKey::Kind::kNeedMore ? length : key.length;
    unread_.insert(unread_.begin(), sequence.begin() + static_cast<std::ptrdiff_t>(taken),
                   sequence.begin() + static_cast<std::ptrdiff_t>(length));
    return true;
  }
}

int PosixConsole::next_byte(int timeout_ms) {
  if (!unread_.empty()) {
    const std::uint8_t byte = unread_.front();
    unread_.pop_front();
    return byte;
  }
  if (keys_ended_) {
    return timeout_ms < 0 ? kEnd : kTimedOut;
  }
  for (;;) {
    const WaitResult waited = BreakSignals::wait_readable(keyboard_fd_, timeout_ms);
    if (waited == WaitResult::kTimedOut) {
      return kTimedOut;
    }
    if (waited == WaitResult::kBreak) {
      return kWoken;
    }
    // One byte at a time: what the run does not take stays for whoever
    // reads the keyboard next.
    std::uint8_t byte = 0;
    const ssize_t n = ::read(keyboard_fd_, &byte, 1);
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
  unread_.clear();
  if (keyboard_is_terminal_) {
    ::tcflush(keyboard_fd_, TCIFLUSH);
  }
}

void PosixConsole::release() { modes_.restore(); }

}  // namespace cnfconv::platform
