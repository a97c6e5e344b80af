#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>

#include "terminal/keystrokes.h"

// The two keyboards of the run's console on Windows: the console's input
// buffer itself, or standard input as a stream of bytes.
namespace cnfconv::platform {

class Keyboard {
 public:
  Keyboard() = default;
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  virtual ~Keyboard() = default;

  // The next character, or nothing once a break request is noted; the end
  // of the keys notes one.
  virtual std::optional<std::uint8_t> read_key() = 0;
  virtual void discard_typeahead() = 0;
};

// Single keystrokes from the console's input buffer, read as key events
// while input processing is off (ConsoleModes): no echo, no Enter needed,
// Ctrl+C as the character 3.  Ctrl+Break still comes as a control event,
// which the break request notes, and it wakes a waiting read.
class ConsoleKeyboard final : public Keyboard {
 public:
  // `in` is a handle of the console input; it stays the caller's.
  explicit ConsoleKeyboard(HANDLE in) : in_(in) {}

  std::optional<std::uint8_t> read_key() override;
  void discard_typeahead() override;

 private:
  // Waits for one input record and queues its characters; false when the
  // wait ended for a break request or the console is gone.
  bool read_record();

  HANDLE in_;
  std::deque<std::uint8_t> keys_;  // characters of key events already read
};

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
  static constexpr int kEnd = -1;  // in byte_: the stream has ended

  static DWORD WINAPI read_bytes(void* self);
  bool start();
  KeyboardByte next_byte(int timeout_ms);

  HANDLE in_;
  HANDLE wanted_ = nullptr;   // auto-reset: the run asks for a byte
  HANDLE arrived_ = nullptr;  // auto-reset: the byte (or the end) is there
  std::atomic<int> byte_{kEnd};
  bool asked_ = false;  // a byte is asked for and has not arrived yet
  bool ended_ = false;
  KeystrokeQueue keys_;
};

}  // namespace cnfconv::platform
