#include "platform/windows/console_modes.h"

#include <atomic>

namespace cnfconv::platform {
namespace {

// Processing would act on control characters, escape sequences would
// turn text into commands, and the delayed wrap of the escape sequence
// mode is not the PC's: a character in the last column moves the cursor
// to the next line at once.
constexpr DWORD kCookedOutput = ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;

// Line editing, echo, Ctrl+C as a signal, and the events that are not
// keys; escape sequence input would turn keys into byte sequences.
constexpr DWORD kCookedInput = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                               ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT |
                               ENABLE_VIRTUAL_TERMINAL_INPUT;

// The PC display's character set, for programs whose text reaches the
// screen as bytes.
constexpr UINT kPcCodePage = 437;

// The modes to give back when the process dies of an unhandled exception.
std::atomic<ConsoleModes*> g_active{nullptr};

LONG WINAPI restore_on_crash(EXCEPTION_POINTERS* /*exception*/) {
  if (ConsoleModes* modes = g_active.exchange(nullptr); modes != nullptr) {
    modes->restore();
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

ConsoleModes::~ConsoleModes() {
  restore();
  ConsoleModes* self = this;
  g_active.compare_exchange_strong(self, nullptr);
}

void ConsoleModes::enter(HANDLE screen, HANDLE keyboard) {
  if (screen != nullptr && ::GetConsoleMode(screen, &output_.mode) != 0) {
    output_.handle = screen;
    ::SetConsoleMode(screen, (output_.mode & ~kCookedOutput) | ENABLE_WRAP_AT_EOL_OUTPUT);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(screen, &info) != 0) {
      coloured_ = screen;
      attributes_ = info.wAttributes;
    }
    const UINT found = ::GetConsoleOutputCP();
    if (found != kPcCodePage && found != 0 && ::SetConsoleOutputCP(kPcCodePage) != 0) {
      code_page_ = found;
    }
  }
  if (keyboard != nullptr && ::GetConsoleMode(keyboard, &input_.mode) != 0) {
    input_.handle = keyboard;
    ::SetConsoleMode(keyboard, input_.mode & ~kCookedInput);
  }
  g_active = this;
  ::SetUnhandledExceptionFilter(restore_on_crash);
}

void ConsoleModes::restore() {
  for (SavedMode* saved : {&output_, &input_}) {
    if (saved->handle != nullptr && ::SetConsoleMode(saved->handle, saved->mode) != 0) {
      saved->handle = nullptr;
    }
  }
  // The shell goes on in the colour it had, not in the run's.
  if (coloured_ != nullptr && ::SetConsoleTextAttribute(coloured_, attributes_) != 0) {
    coloured_ = nullptr;
  }
  if (code_page_ != 0 && ::SetConsoleOutputCP(code_page_) != 0) {
    code_page_ = 0;
  }
}

}  // namespace cnfconv::platform
