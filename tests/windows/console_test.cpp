// The console half of the Windows layer on a real console: the screen
// buffer written and read back, key events put into the input buffer, the
// modes, and whole runs.  Wine gives a program a console only when it runs
// in a terminal, so CMakeLists.txt runs this suite in a pseudo-terminal;
// without a console every test skips.
//
// A break request stays noted for the rest of the process, so each test
// whose name holds "Break" runs in a process of its own.

#if defined(_WIN32)

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "conversion/run.h"
#include "platform/windows/break_request.h"
#include "platform/windows/console_modes.h"
#include "platform/windows/keyboard.h"
#include "platform/windows/screen.h"
#include "platform/windows/win_console.h"
#include "support/expected_run.h"
#include "support/memory_files.h"
#include "support/scripted_console.h"

namespace cnfconv::platform {
namespace {

using testing::kPrompt;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A line of the model as the console's characters: the lines are ASCII.
std::wstring wide(std::string_view text) { return {text.begin(), text.end()}; }

// The row of the prompt: the one below the menu's last line.
SHORT prompt_row() {
  return static_cast<SHORT>(std::count(testing::kMenu.begin(), testing::kMenu.end(), '\n'));
}

KEY_EVENT_RECORD key(bool down, WORD vk, WORD scan, wchar_t ch, DWORD state) {
  KEY_EVENT_RECORD k{};
  k.bKeyDown = down ? TRUE : FALSE;
  k.wRepeatCount = 1;
  k.wVirtualKeyCode = vk;
  k.wVirtualScanCode = scan;
  k.uChar.UnicodeChar = ch;
  k.dwControlKeyState = state;
  return k;
}

class WindowsConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    in_ = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (::GetConsoleMode(out_, &found_output_) == 0 || ::GetConsoleMode(in_, &found_input_) == 0) {
      GTEST_SKIP() << "no console: run this suite in a terminal";
    }
    ::FlushConsoleInputBuffer(in_);
    clear();
  }

  void TearDown() override {
    if (out_ != INVALID_HANDLE_VALUE) {
      ::SetConsoleMode(out_, found_output_);
      ::CloseHandle(out_);
    }
    if (in_ != INVALID_HANDLE_VALUE) {
      ::SetConsoleMode(in_, found_input_);
      ::CloseHandle(in_);
    }
  }

  // The whole buffer blank in light grey on black, the cursor at the top.
  void clear() {
    const COORD size = info().dwSize;
    const auto cells = static_cast<DWORD>(size.X * size.Y);
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(out_, L' ', cells, COORD{0, 0}, &done);
    ::FillConsoleOutputAttribute(out_, 0x07, cells, COORD{0, 0}, &done);
    ::SetConsoleTextAttribute(out_, 0x07);
    ::SetConsoleCursorPosition(out_, COORD{0, 0});
  }

  CONSOLE_SCREEN_BUFFER_INFO info() const {
    CONSOLE_SCREEN_BUFFER_INFO i{};
    ::GetConsoleScreenBufferInfo(out_, &i);
    return i;
  }
  COORD cursor() const { return info().dwCursorPosition; }
  SHORT width() const { return info().dwSize.X; }
  SHORT height() const { return info().dwSize.Y; }

  // `count` characters of row `y` from column `x`.
  std::wstring text_at(SHORT x, SHORT y, DWORD count) const {
    std::wstring text(count, L'\0');
    DWORD read = 0;
    ::ReadConsoleOutputCharacterW(out_, text.data(), count, COORD{x, y}, &read);
    text.resize(read);
    return text;
  }
  // Row `y` without the blanks at its end.
  std::wstring row(SHORT y) const {
    std::wstring text = text_at(0, y, static_cast<DWORD>(width()));
    text.erase(text.find_last_not_of(L' ') + 1);
    return text;
  }
  WORD attribute_at(SHORT x, SHORT y) const {
    WORD attribute = 0;
    DWORD read = 0;
    ::ReadConsoleOutputAttribute(out_, &attribute, 1, COORD{x, y}, &read);
    return attribute;
  }

  void type(const std::vector<KEY_EVENT_RECORD>& keys) {
    std::vector<INPUT_RECORD> records;
    for (const KEY_EVENT_RECORD& k : keys) {
      INPUT_RECORD r{};
      r.EventType = KEY_EVENT;
      r.Event.KeyEvent = k;
      records.push_back(r);
    }
    DWORD written = 0;
    ::WriteConsoleInputW(in_, records.data(), static_cast<DWORD>(records.size()), &written);
    ASSERT_EQ(written, records.size());
  }
  // A key pressed and let go.
  static std::vector<KEY_EVENT_RECORD> press(WORD vk, WORD scan, wchar_t ch, DWORD state = 0) {
    return {key(true, vk, scan, ch, state), key(false, vk, scan, ch, state)};
  }

  HANDLE out_ = INVALID_HANDLE_VALUE;
  HANDLE in_ = INVALID_HANDLE_VALUE;
  DWORD found_output_ = 0;
  DWORD found_input_ = 0;
};

TEST_F(WindowsConsole, TheStartingColourIsTheCellUnderTheCursor) {
  ConsoleModes modes;
  modes.enter(out_, nullptr);
  // The console's text colour is light grey; the cell under the cursor is
  // bright yellow on a bright (blinking) blue.
  ::SetConsoleCursorPosition(out_, COORD{3, 2});
  DWORD done = 0;
  ::FillConsoleOutputAttribute(out_, 0x9E, 1, COORD{3, 2}, &done);
  ConsoleScreen screen(out_);
  screen.take_starting_colour();
  screen.write(bytes_of("A"));
  screen.low_intensity();
  screen.write(bytes_of("B"));
  EXPECT_EQ(attribute_at(3, 2), 0x9E);
  EXPECT_EQ(attribute_at(4, 2), 0x16);
}

TEST_F(WindowsConsole, EveryByteButFourShowsItsGlyph) {
  ConsoleModes modes;
  modes.enter(out_, nullptr);
  ConsoleScreen screen(out_);
  screen.prepare();
  const std::vector<std::uint8_t> text = {0x00, 0x01, 0x09, 0x0C, 0x1A, 0x1B,
                                          'a',  0x7F, 0x82, 0xB0, 0xE1, 0xFF};
  screen.write(text);
  EXPECT_EQ(text_at(0, 0, 12), L" \u263A\u25CB\u2640\u2192\u2190a\u2302\u00E9\u2591\u00DF\u00A0");
  EXPECT_EQ(cursor().X, 12);
  EXPECT_EQ(cursor().Y, 0);
}

TEST_F(WindowsConsole, BackspaceCarriageReturnAndLineFeedMoveTheCursor) {
  ConsoleModes modes;
  modes.enter(out_, nullptr);
  ConsoleScreen screen(out_);
  screen.prepare();
  screen.write(bytes_of("abc\b\bX"));
  EXPECT_EQ(row(0), L"aXc");  // BS erases nothing
  EXPECT_EQ(cursor().X, 2);
  screen.write(bytes_of("\b\b\b\b\b"));
  EXPECT_EQ(cursor().X, 0);  // never past the left edge
  EXPECT_EQ(row(0), L"aXc");
  screen.write(bytes_of("12\n"));
  EXPECT_EQ(row(0), L"12c");
  EXPECT_EQ(cursor().X, 2);  // a line feed only goes down
  EXPECT_EQ(cursor().Y, 1);
  screen.write(bytes_of("\r3\r\n4"));
  EXPECT_EQ(row(1), L"3");
  EXPECT_EQ(row(2), L"4");
  screen.write(bytes_of("\a"));  // the bell moves nothing
  EXPECT_EQ(cursor().X, 1);
  EXPECT_EQ(cursor().Y, 2);
}

TEST_F(WindowsConsole, TheLastColumnWrapsAtOnceAndTheBottomScrolls) {
  ConsoleModes modes;
  modes.enter(out_, nullptr);
  ConsoleScreen screen(out_);
  screen.prepare();
  const auto last_column = static_cast<SHORT>(width() - 1);
  ::SetConsoleCursorPosition(out_, COORD{last_column, 0});
  screen.write(bytes_of("Y"));
  EXPECT_EQ(cursor().X, 0);
  EXPECT_EQ(cursor().Y, 1);
  screen.write(bytes_of("Z"));
  EXPECT_EQ(text_at(last_column, 0, 1), L"Y");
  EXPECT_EQ(row(1), L"Z");

  const auto bottom = static_cast<SHORT>(height() - 1);
  ::SetConsoleCursorPosition(out_, COORD{0, bottom});
  screen.write(bytes_of("last\n"));
  EXPECT_EQ(row(static_cast<SHORT>(bottom - 1)), L"last");
  EXPECT_EQ(row(bottom), L"");
  EXPECT_EQ(cursor().X, 4);
  EXPECT_EQ(cursor().Y, bottom);
  EXPECT_EQ(row(0), L"Z");  // the top line went out
}

TEST_F(WindowsConsole, ModesAreSetAndGivenBackAsFound) {
  const DWORD output = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  const DWORD input = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
  ::SetConsoleMode(out_, output);
  ::SetConsoleMode(in_, input);
  const bool other_code_page = ::SetConsoleOutputCP(850) != 0;
  const UINT code_page = ::GetConsoleOutputCP();
  ::SetConsoleTextAttribute(out_, 0x1F);
  {
    ConsoleModes modes;
    modes.enter(out_, in_);
    DWORD mode = 0;
    ::GetConsoleMode(out_, &mode);
    EXPECT_EQ(mode & ENABLE_PROCESSED_OUTPUT, 0U);
    EXPECT_NE(mode & ENABLE_WRAP_AT_EOL_OUTPUT, 0U);
    ::GetConsoleMode(in_, &mode);
    EXPECT_EQ(mode & input, 0U);
    EXPECT_EQ(::GetConsoleOutputCP(), 437U);
    ::SetConsoleTextAttribute(out_, 0x07);

    modes.restore();
    modes.restore();  // twice is the same as once
    ::GetConsoleMode(out_, &mode);
    EXPECT_EQ(mode, output);
    ::GetConsoleMode(in_, &mode);
    EXPECT_EQ(mode, input);
    EXPECT_EQ(::GetConsoleOutputCP(), code_page);
    EXPECT_EQ(info().wAttributes, 0x1F);

    ::SetConsoleMode(out_, 0);
    modes.enter(out_, in_);
  }
  // The guard gives the modes back when it goes.
  DWORD mode = 0;
  ::GetConsoleMode(out_, &mode);
  EXPECT_EQ(mode, 0U);
  ::GetConsoleMode(in_, &mode);
  EXPECT_EQ(mode, input);
  if (other_code_page) {
    EXPECT_EQ(::GetConsoleOutputCP(), 850U);
  }
  ::SetConsoleOutputCP(437);
}

TEST_F(WindowsConsole, KeyEventsReadAsThePcKeyboardsCharacters) {
  ConsoleModes modes;
  modes.enter(nullptr, in_);
  ConsoleKeyboard keyboard(in_);
  type(press('X', 0x2D, L'x'));
  type(press('C', 0x2E, 0x03, LEFT_CTRL_PRESSED));
  type({key(true, VK_MENU, 0x38, 0, LEFT_ALT_PRESSED)});
  type(press('N', 0x31, L'n', LEFT_ALT_PRESSED));
  type({key(false, VK_MENU, 0x38, 0, 0)});
  type(press(VK_NEXT, 0x51, 0, ENHANCED_KEY));
  type(press(VK_F10, 0x44, 0, LEFT_ALT_PRESSED));
  const std::vector<std::uint8_t> wanted = {'x', 0x03, 0, '1', 0, 'Q', 0, 'q'};
  for (const std::uint8_t w : wanted) {
    const auto got = keyboard.read_key();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, w);
  }
}

TEST_F(WindowsConsole, KeysTypedAheadAreDiscarded) {
  ConsoleKeyboard keyboard(in_);
  type(press('1', 0x02, L'1'));
  type(press(VK_F1, 0x3B, 0));
  type(press('2', 0x03, L'2'));
  ASSERT_EQ(keyboard.read_key(), std::optional<std::uint8_t>('1'));
  ASSERT_EQ(keyboard.read_key(), std::optional<std::uint8_t>(0));
  keyboard.discard_typeahead();  // the scan code and the 2 go
  type(press('Q', 0x10, L'q'));
  EXPECT_EQ(keyboard.read_key(), std::optional<std::uint8_t>('q'));
}

TEST_F(WindowsConsole, ARunQuitsAtTheMenuAndGivesTheConsoleBack) {
  ::SetConsoleMode(out_, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
  ::SetConsoleMode(in_, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
  // A digit no release has: the scan codes of 1 to 9 are 0x02 to 0x0A.
  const char other = testing::kNotAMenuKey;
  type(press(static_cast<WORD>(other), static_cast<WORD>(other - '0' + 1),
             static_cast<wchar_t>(other)));
  type(press(VK_NEXT, 0x51, 0));  // PgDn: 0 and 'Q'
  testing::MemoryFileSystem files;
  testing::RecordingReport report;
  {
    WinConsole console;
    EXPECT_EQ(run_conversion(console, files, report), 0);
  }
  EXPECT_EQ(row(0), wide(testing::kBanner));
  const std::wstring prompt(kPrompt.begin(), kPrompt.end());
  EXPECT_EQ(text_at(0, prompt_row(), static_cast<DWORD>(prompt.size() + 1)), prompt + L" ");
  EXPECT_EQ(static_cast<std::size_t>(cursor().X), prompt.size());
  EXPECT_EQ(cursor().Y, prompt_row());
  EXPECT_TRUE(report.out.empty());
  EXPECT_TRUE(files.calls().empty());
  DWORD mode = 0;
  ::GetConsoleMode(out_, &mode);
  EXPECT_EQ(mode, static_cast<DWORD>(ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT));
  ::GetConsoleMode(in_, &mode);
  EXPECT_EQ(mode,
            static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
}

TEST_F(WindowsConsole, CtrlBreakIsABreakAndCtrlCIsNot) {
  EXPECT_TRUE(break_request::on_control(CTRL_C_EVENT));
  EXPECT_FALSE(break_request::requested());
  EXPECT_EQ(::WaitForSingleObject(break_request::wake_event(), 0),
            static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(break_request::on_control(CTRL_BREAK_EVENT));
  EXPECT_TRUE(break_request::requested());
  EXPECT_EQ(::WaitForSingleObject(break_request::wake_event(), 0), WAIT_OBJECT_0);
}

TEST_F(WindowsConsole, ABreakWakesAWaitingKeyRead) {
  ConsoleKeyboard keyboard(in_);
  std::thread breaker([] {
    ::Sleep(100);
    break_request::on_control(CTRL_BREAK_EVENT);
  });
  EXPECT_EQ(keyboard.read_key(), std::nullopt);
  breaker.join();
}

TEST_F(WindowsConsole, ABreakAtTheMenuShowsCaretCBehindThePrompt) {
  testing::MemoryFileSystem files;
  testing::RecordingReport report;
  std::thread breaker([] {
    ::Sleep(200);
    break_request::on_control(CTRL_BREAK_EVENT);
  });
  {
    WinConsole console;
    EXPECT_EQ(run_conversion(console, files, report), 255);
  }
  breaker.join();
  const std::wstring prompt(kPrompt.begin(), kPrompt.end());
  EXPECT_EQ(row(prompt_row()), prompt + L"^C");
  EXPECT_EQ(cursor().X, 0);
  EXPECT_EQ(cursor().Y, prompt_row() + 1);
  EXPECT_TRUE(report.out.empty());
}

TEST_F(WindowsConsole, ABreakDuringTheReadShowsTheNextLineThenCaretC) {
  testing::MemoryFileSystem files;
  files.add_file("BRAXEL.CNF", testing::Bytes(2048, 0));
  files.on_call = [](const testing::MemoryFileSystem::Call& call) {
    if (call.op == testing::MemoryFileSystem::Op::kRead) {
      break_request::on_control(CTRL_BREAK_EVENT);
    }
  };
  testing::RecordingReport report;
  type(press('2', 0x03, L'2'));
  {
    WinConsole console;
    EXPECT_EQ(run_conversion(console, files, report), 255);
  }
  // Behind the prompt and its key, two empty lines.
  const SHORT first = static_cast<SHORT>(prompt_row() + 3);
  EXPECT_EQ(row(first), wide(testing::kOpeningCnf));
  EXPECT_EQ(row(static_cast<SHORT>(first + 1)), wide(testing::kCreatingNew));
  EXPECT_EQ(row(static_cast<SHORT>(first + 2)), wide(testing::kMovingOldData));
  EXPECT_EQ(row(static_cast<SHORT>(first + 3)), L"^C");
  EXPECT_TRUE(files.exists("NEW.CNF"));
  EXPECT_TRUE(files.contents("NEW.CNF").empty());
  EXPECT_TRUE(report.out.empty());
}

}  // namespace
}  // namespace cnfconv::platform

#endif  // _WIN32
