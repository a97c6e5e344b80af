#include "platform/windows/screen.h"

#include "platform/windows/write_all.h"
#include "terminal/cp437.h"

namespace cnfconv::platform {
namespace {

constexpr ConsoleAttributes kPcAttribute = 0x00FF;
constexpr ConsoleAttributes kIntensityAndBlink = FOREGROUND_INTENSITY | BACKGROUND_INTENSITY;

}  // namespace

ConsoleAttributes pc_attribute_of(ConsoleAttributes attributes) {
  return static_cast<ConsoleAttributes>(attributes & kPcAttribute);
}

ConsoleAttributes low_intensity_of(ConsoleAttributes attributes) {
  return static_cast<ConsoleAttributes>(pc_attribute_of(attributes) & ~kIntensityAndBlink);
}

void ConsoleScreen::take_starting_colour() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(out_, &info) == 0) {
    return;
  }
  // The cell under the cursor, not the console's current text colour:
  // the display's text colour is what the screen shows there.
  WORD cell = info.wAttributes;
  DWORD read = 0;
  if (::ReadConsoleOutputAttribute(out_, &cell, 1, info.dwCursorPosition, &read) == 0 ||
      read != 1) {
    cell = info.wAttributes;
  }
  starting_colour_ = pc_attribute_of(cell);
  colour_ = starting_colour_;
  ::SetConsoleTextAttribute(out_, colour_);
}

void ConsoleScreen::low_intensity() {
  colour_ = low_intensity_of(starting_colour_);
  ::SetConsoleTextAttribute(out_, colour_);
}

void ConsoleScreen::write(std::span<const std::uint8_t> text) {
  std::wstring glyphs;
  for (const std::uint8_t byte : text) {
    if (!acts_on_display(byte)) {
      glyphs += static_cast<wchar_t>(cp437_glyph(byte));
      continue;
    }
    flush(glyphs);
    if (byte == kBell) {
      bell();
    } else {
      move_cursor(byte);
    }
  }
  flush(glyphs);
}

void ConsoleScreen::flush(std::wstring& glyphs) const {
  const wchar_t* data = glyphs.data();
  auto left = static_cast<DWORD>(glyphs.size());
  while (left > 0) {
    DWORD written = 0;
    if (::WriteConsoleW(out_, data, left, &written, nullptr) == 0 || written == 0) {
      break;  // a console write never fails the run
    }
    data += written;
    left -= written;
  }
  glyphs.clear();
}

// The console's own bell, which sounds only with output processing on:
// it is the bell the user has set up, a sound or a flash of the window.
void ConsoleScreen::bell() const {
  DWORD mode = 0;
  if (::GetConsoleMode(out_, &mode) == 0) {
    return;
  }
  ::SetConsoleMode(out_, mode | ENABLE_PROCESSED_OUTPUT);
  DWORD written = 0;
  ::WriteConsoleW(out_, L"\a", 1, &written, nullptr);
  ::SetConsoleMode(out_, mode);
}

void ConsoleScreen::move_cursor(std::uint8_t control) const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(out_, &info) == 0) {
    return;
  }
  COORD at = info.dwCursorPosition;
  switch (control) {
    case kBackspace:
      at.X = static_cast<SHORT>(at.X > 0 ? at.X - 1 : 0);  // erases nothing
      break;
    case kCarriageReturn:
      at.X = 0;
      break;
    case kLineFeed:
      if (at.Y + 1 < info.dwSize.Y) {
        ++at.Y;  // the window follows the cursor down
      } else {
        // The bottom line of the buffer: everything moves up by one line
        // and the new line is blank in the current colour.
        const SMALL_RECT below_top{0, 1, static_cast<SHORT>(info.dwSize.X - 1),
                                   static_cast<SHORT>(info.dwSize.Y - 1)};
        CHAR_INFO blank{};
        blank.Char.UnicodeChar = L' ';
        blank.Attributes = colour_;
        ::ScrollConsoleScreenBufferW(out_, &below_top, nullptr, COORD{0, 0}, &blank);
      }
      break;
    default:
      return;
  }
  ::SetConsoleCursorPosition(out_, at);
}

// A screen that takes nothing more: nothing to be done, the run goes on.
void StreamScreen::write(std::span<const std::uint8_t> text) {
  std::string out;
  text_.render(text, out);
  (void)write_all(out_, out.data(), out.size());
}

}  // namespace cnfconv::platform
