#include "platform/windows/win_console.h"

#include "platform/windows/break_request.h"

namespace cnfconv::platform {
namespace {

// A console handle is one whose mode can be read; a file, a pipe or the
// NUL device has none.
bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

WinConsole::WinConsole() {
  // Read access too: the starting colour is read from the screen.
  conout_ = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (is_console(conout_)) {
    screen_console_ = conout_;
    screen_ = std::make_unique<ConsoleScreen>(conout_);
  } else {
    screen_ = std::make_unique<StreamScreen>(::GetStdHandle(STD_ERROR_HANDLE));
  }
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  if (is_console(in)) {
    keyboard_console_ = in;
    keyboard_ = std::make_unique<ConsoleKeyboard>(in);
  } else {
    keyboard_ = std::make_unique<StreamKeyboard>(in);
  }
}

WinConsole::~WinConsole() {
  release();
  if (conout_ != INVALID_HANDLE_VALUE) {
    ::CloseHandle(conout_);
  }
}

void WinConsole::prepare() {
  break_request::arm();
  modes_.enter(screen_console_, keyboard_console_);
  screen_->prepare();
}

void WinConsole::write(std::span<const std::uint8_t> text) { screen_->write(text); }

std::optional<std::uint8_t> WinConsole::read_key() { return keyboard_->read_key(); }

bool WinConsole::break_requested() const { return break_request::requested(); }

void WinConsole::discard_typeahead() { keyboard_->discard_typeahead(); }

void WinConsole::release() { modes_.restore(); }

}  // namespace cnfconv::platform
