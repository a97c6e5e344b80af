/*
 * Turns the console's input records into a queue of single bytes for the run. A key read takes
 * from the queue and, while it is empty, blocks on the input handle and the break event together.
 * A break request ends the read without a key, even if some are queued.
 */
#include "platform/windows/console_keyboard.h"

#include <array>

#include "platform/windows/break_signal.h"
#include "platform/windows/key_events.h"

namespace cnfconv::platform {
namespace {

KeyEvent key_event_of(const KEY_EVENT_RECORD& record) {
  return {record.bKeyDown != 0, record.wVirtualKeyCode, record.wVirtualScanCode,
          static_cast<char16_t>(record.uChar.UnicodeChar), record.dwControlKeyState};
}

}  // namespace

std::optional<std::uint8_t> ConsoleKeyboard::read_key() {
  // One record may queue nothing, such as a key release or an event that is no key, hence the
  // loop.
  while (keys_.empty()) {
    if (BreakSignal::requested() || !read_record()) {
      return std::nullopt;
    }
  }
  if (BreakSignal::requested()) {
    return std::nullopt;
  }
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

bool ConsoleKeyboard::read_record() {
  // The input handle is signalled while the buffer holds any event.
  const std::array<HANDLE, 2> waits = {in_, BreakSignal::wake_event()};
  // When both handles are signalled the lower index is reported, so the input wins here; read_key
  // therefore asks for a break itself.
  const DWORD woken = ::WaitForMultipleObjects(2, waits.data(), FALSE, INFINITE);
  if (woken == WAIT_OBJECT_0 + 1) {
    return false;
  }
  INPUT_RECORD record{};
  DWORD read = 0;
  if (woken != WAIT_OBJECT_0 || ::ReadConsoleInputW(in_, &record, 1, &read) == 0) {
    BreakSignal::note();  // the console is gone: the end of the keys
    return false;
  }
  if (read == 1 && record.EventType == KEY_EVENT) {
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const KeyChars chars = decode_key_event(key_event_of(key));
    // A count of 0 is taken as 1. F1 held for a count of 3 queues 0, 0x3B three times, six bytes
    // in all.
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

}  // namespace cnfconv::platform
