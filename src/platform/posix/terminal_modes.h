#pragma once

#include <termios.h>

#include <array>

namespace cnfconv::platform {

// Puts the screen's terminal, and the keyboard's if it is another one, in
// the raw mode the dialogue needs, and gives them back as found.  Every
// way out of the run calls restore(); the destructor does too.
class TerminalModes {
 public:
  TerminalModes() = default;
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;
  ~TerminalModes() { restore(); }

  // Saves the settings of each descriptor that is a terminal, then sets
  // single keys without echo, the interrupt key kept, the suspend key
  // disabled, and no output processing.  -1 for none.
  void enter(int screen_fd, int keyboard_fd);
  // Idempotent; a terminal is forgotten only once it took its settings back.
  void restore();

 private:
  struct Saved {
    int fd = -1;
    termios settings{};
  };
  std::array<Saved, 2> saved_{};
};

}  // namespace cnfconv::platform
