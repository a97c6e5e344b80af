#include "platform/posix/terminal_modes.h"

#include <sys/stat.h>
#include <unistd.h>

namespace cnfconv::platform {
namespace {

bool same_terminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

termios raw_from(const termios& found) {
  termios raw = found;
  // Keys one at a time, as typed: no line editing, no echo, Enter as CR,
  // no flow control keys, no literal-next key.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_lflag |= ISIG;
  // The interrupt key must not make the terminal drop output: the run
  // still shows its next line in full after a break, and drops the keys
  // typed ahead itself.
  raw.c_lflag |= NOFLSH;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  // The program writes CR LF itself; a lone LF only moves down.
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

void TerminalModes::enter(int screen_fd, int keyboard_fd) {
  // Save everything before changing anything: the two may be one terminal.
  std::size_t n = 0;
  for (const int fd : {screen_fd, keyboard_fd}) {
    if (fd < 0 || ::isatty(fd) == 0 || (n == 1 && same_terminal(saved_[0].fd, fd))) {
      continue;
    }
    if (::tcgetattr(fd, &saved_[n].settings) == 0) {
      saved_[n].fd = fd;
      ++n;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const termios raw = raw_from(saved_[i].settings);
    ::tcsetattr(saved_[i].fd, TCSANOW, &raw);
  }
}

void TerminalModes::restore() {
  for (Saved& s : saved_) {
    if (s.fd >= 0 && ::tcsetattr(s.fd, TCSADRAIN, &s.settings) == 0) {
      s.fd = -1;
    }
  }
}

}  // namespace cnfconv::platform
