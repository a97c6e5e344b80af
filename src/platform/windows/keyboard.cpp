#include "platform/windows/keyboard.h"

#include <array>

#include "platform/windows/break_request.h"
#include "platform/windows/key_events.h"

namespace cnfconv::platform {
namespace {

KeyEvent key_event_of(const KEY_EVENT_RECORD& record) {
  return {record.bKeyDown != 0, record.wVirtualKeyCode, record.wVirtualScanCode,
          static_cast<char16_t>(record.uChar.UnicodeChar), record.dwControlKeyState};
}

}  // namespace

std::optional<std::uint8_t> ConsoleKeyboard::read_key() {
  while (keys_.empty()) {
    if (break_request::requested() || !read_record()) {
      return std::nullopt;
    }
  }
  if (break_request::requested()) {
    return std::nullopt;
  }
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

bool ConsoleKeyboard::read_record() {
  // The input handle is signalled while the buffer holds any event.
  const std::array<HANDLE, 2> waits = {in_, break_request::wake_event()};
  const DWORD woken = ::WaitForMultipleObjects(2, waits.data(), FALSE, INFINITE);
  if (woken == WAIT_OBJECT_0 + 1) {
    return false;
  }
  INPUT_RECORD record{};
  DWORD read = 0;
  if (woken != WAIT_OBJECT_0 || ::ReadConsoleInputW(in_, &record, 1, &read) == 0) {
    break_request::note();  // the console is gone: the end of the keys
    return false;
  }
  if (read == 1 && record.EventType == KEY_EVENT) {
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const KeyChars chars = decode_key_event(key_event_of(key));
    for (WORD repeat = key.wRepeatCount > 0 ? key.wRepeatCount : 1; repeat > 0; --repeat) {
      keys_.insert(keys_.end(), chars.chars().begin(), chars.chars().end());
    }
  }
  return true;
}

void ConsoleKeyboard::discard_typeahead() {
  keys_.clear();
  ::FlushConsoleInputBuffer(in_);
}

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

KeyboardByte StreamKeyboard::next_byte(int timeout_ms) {
  using Came = KeyboardByte::Came;
  if (ended_) {
    return {Came::kEnd};
  }
  if (!asked_) {
    asked_ = true;
    ::SetEvent(wanted_);
  }
  const std::array<HANDLE, 2> waits = {arrived_, break_request::wake_event()};
  const DWORD waited = ::WaitForMultipleObjects(
      2, waits.data(), FALSE, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
  if (waited == WAIT_TIMEOUT) {
    return {Came::kTimedOut};  // the byte asked for may still come
  }
  if (waited != WAIT_OBJECT_0) {
    return {Came::kBreak};
  }
  asked_ = false;
  const int byte = byte_;
  ended_ = byte == kEnd;
  return ended_ ? KeyboardByte{Came::kEnd}
                : KeyboardByte{Came::kByte, static_cast<std::uint8_t>(byte)};
}

std::optional<std::uint8_t> StreamKeyboard::read_key() {
  if (!ended_ && wanted_ == nullptr && !start()) {
    ended_ = true;
  }
  return keys_.read_key([this](int timeout_ms) { return next_byte(timeout_ms); },
                        break_request::requested, break_request::note);
}

}  // namespace cnfconv::platform
