#pragma once

#include <windows.h>

namespace cnfconv::platform {

// Puts the console in the modes the dialogue needs and gives them back as
// found.  Every way out of the run calls restore(): the run's own release,
// the destructor, and a crash (an unhandled exception filter).
class ConsoleModes {
 public:
  ConsoleModes() = default;
  ConsoleModes(const ConsoleModes&) = delete;
  ConsoleModes& operator=(const ConsoleModes&) = delete;
  ~ConsoleModes();

  // Saves, then sets: for the screen buffer `screen`, output without
  // processing or escape sequences but with the wrap at the right edge,
  // and code page 437; for the console input `keyboard`, single key
  // events without echo, with Ctrl+C as a key.  nullptr for a half that
  // is no console.
  void enter(HANDLE screen, HANDLE keyboard);
  // Idempotent; a setting is forgotten only once it went back.
  void restore();

 private:
  struct SavedMode {
    HANDLE handle = nullptr;  // nullptr: nothing to give back
    DWORD mode = 0;
  };
  SavedMode output_;
  SavedMode input_;
  HANDLE coloured_ = nullptr;  // the screen whose text colour to give back
  WORD attributes_ = 0;
  UINT code_page_ = 0;  // 0: unchanged
};

}  // namespace cnfconv::platform
