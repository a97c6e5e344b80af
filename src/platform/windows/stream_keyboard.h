#pragma once

#include <windows.h>

#include <atomic>

#include "platform/common/keystrokes.h"
#include "platform/windows/screen_keyboard.h"

namespace cnfconv::platform {

// Keys from a stream, standard input, when it is no console: the bytes
// make keys as a terminal's do (escape sequences and control strings are
// taken whole, a lone ESC is the Esc key), and the end of the stream is a
// break request.
//
// A read of a pipe cannot be woken, so a helper thread makes it, one byte
// each time the run asks for a key, while the run waits for either that
// byte or a break request.  Bytes the run never asks for stay unread.  The
// helper and its two events live until the process ends.
class StreamKeyboard final : public Keyboard {
 public:
  explicit StreamKeyboard(HANDLE in) : in_(in) {}

  std::optional<std::uint8_t> read_key() override;
  // Bytes not yet read are no keys typed ahead; the keys that bytes read
  // already made are.
  void discard_typeahead() override { keys_.clear(); }

 private:
  static constexpr int kEnd = -1;
  static constexpr int kTimedOut = -2;
  static constexpr int kWoken = -3;  // a break request

  static DWORD WINAPI read_bytes(void* self);
  bool start();
  int next_byte(int timeout_ms);

  HANDLE in_;
  HANDLE wanted_ = nullptr;   // auto-reset: the run asks for a byte
  HANDLE arrived_ = nullptr;  // auto-reset: the byte (or the end) is there
  std::atomic<int> byte_{kEnd};
  bool asked_ = false;  // a byte is asked for and has not arrived yet
  bool ended_ = false;
  KeystrokeQueue keys_;
};

}  // namespace cnfconv::platform
