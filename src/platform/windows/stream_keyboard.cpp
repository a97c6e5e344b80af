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

std::optional<std::uint8_t> StreamKeyboard::read_key() {
  if (BreakSignal::requested()) {
    return std::nullopt;
  }
  if (!ended_ && wanted_ == nullptr && !start()) {
    ended_ = true;
  }
  if (ended_) {
    BreakSignal::note();  // the end of the keys is a break request
    return std::nullopt;
  }
  if (!asked_) {
    asked_ = true;
    ::SetEvent(wanted_);
  }
  const std::array<HANDLE, 2> waits = {arrived_, BreakSignal::wake_event()};
  if (::WaitForMultipleObjects(2, waits.data(), FALSE, INFINITE) != WAIT_OBJECT_0) {
    return std::nullopt;  // a break request; the byte asked for may still come
  }
  asked_ = false;
  const int byte = byte_;
  if (byte == kEnd) {
    ended_ = true;
    BreakSignal::note();
    return std::nullopt;
  }
  if (BreakSignal::requested()) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(byte);
}

}  // namespace cnfconv::platform
