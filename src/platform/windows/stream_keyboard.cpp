#include "platform/windows/stream_keyboard.h"

#include <array>

#include "platform/windows/break_signal.h"

namespace cnfconv::platform {

bool StreamKeyboard::start() {
  wanted_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  arrived_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (wanted_ == nullptr || arrived_ == nullptr) {
    return false;
  }
  const HANDLE thread = ::CreateThread(nullptr, 0, read_bytes, this, 0, nullptr);
  if (thread == nullptr) {
    return false;
  }
  ::CloseHandle(thread);
  return true;
}

DWORD WINAPI StreamKeyboard::read_bytes(void* self) {
  auto& keyboard = *static_cast<StreamKeyboard*>(self);
  for (;;) {
    ::WaitForSingleObject(keyboard.wanted_, INFINITE);
    std::uint8_t byte = 0;
    DWORD read = 0;
    const bool got = ::ReadFile(keyboard.in_, &byte, 1, &read, nullptr) != 0 && read == 1;
    keyboard.byte_ = got ? byte : kEnd;
    ::SetEvent(keyboard.arrived_);
    if (!got) {
      return 0;  // a broken pipe, a closed or missing handle, the end of a file
    }
  }
}

// The next byte, kEnd at the end of the stream, kTimedOut when
// `timeout_ms` (-1: no limit) passed first, kWoken for a break request.
int StreamKeyboard::next_byte(int timeout_ms) {
  if (ended_) {
    return kEnd;
  }
  if (!asked_) {
    asked_ = true;
    ::SetEvent(wanted_);
  }
  const std::array<HANDLE, 2> waits = {arrived_, BreakSignal::wake_event()};
  const DWORD waited = ::WaitForMultipleObjects(
      2, waits.data(), FALSE, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
  if (waited == WAIT_TIMEOUT) {
    return kTimedOut;  // the byte asked for may still come
  }
  if (waited != WAIT_OBJECT_0) {
    return kWoken;
  }
  asked_ = false;
  const int byte = byte_;
  ended_ = byte == kEnd;
  return byte;
}

std::optional<std::uint8_t> StreamKeyboard::read_key() {
  if (!ended_ && wanted_ == nullptr && !start()) {
    ended_ = true;
  }
  for (;;) {
    if (BreakSignal::requested()) {
      return std::nullopt;
    }
    if (const std::optional<std::uint8_t> key = keys_.next()) {
      return key;
    }
    const int timeout_ms = keys_.wait_ms();
    const int byte = next_byte(timeout_ms);
    if (byte == kWoken) {
      return std::nullopt;
    }
    if (byte == kEnd && timeout_ms < 0) {
      BreakSignal::note();  // the end of the keys is a break request
      return std::nullopt;
    }
    keys_.take(byte >= 0 ? std::optional(static_cast<std::uint8_t>(byte)) : std::nullopt);
  }
}

}  // namespace cnfconv::platform
