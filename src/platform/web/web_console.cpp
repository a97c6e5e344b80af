#include "platform/web/web_console.h"

namespace cnfconv::platform {
namespace {

constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kIntensityBit = 0x08;

}  // namespace

void WebConsole::prepare() {
  const TextScreen::Cell& under_cursor =
      screen_.cell(screen_.cursor_row(), screen_.cursor_column());
  // Low intensity: the starting colour without its blink and intensity bits.
  screen_.set_attribute(
      static_cast<std::uint8_t>(under_cursor.attribute & ~(kBlinkBit | kIntensityBit)));
  noting_breaks_ = true;
  show();
}

void WebConsole::write(std::span<const std::uint8_t> text) {
  const std::size_t bells = screen_.write(text);
  show();
  for (std::size_t i = 0; i < bells; ++i) {
    view_.bell();
  }
}

void WebConsole::write_output(std::string_view text) {
  write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void WebConsole::show() { view_.show(screen_, screen_.take_changed()); }

std::optional<std::uint8_t> WebConsole::read_key() {
  // The page's keys never end, so no end is noted.
  return keys_.read_key([this](int /*timeout_ms*/) { return next_byte(); },
                        [this] { return break_requested(); }, [] {});
}

KeyboardByte WebConsole::next_byte() {
  while (input_.empty()) {
    if (break_requested()) {
      return {KeyboardByte::Came::kBreak};
    }
    view_.wait_for_key();
  }
  const std::optional<std::uint8_t> byte = input_.front();
  input_.pop_front();
  return byte ? KeyboardByte{KeyboardByte::Came::kByte, *byte}
              : KeyboardByte{KeyboardByte::Came::kTimedOut};
}

void WebConsole::discard_typeahead() {
  input_.clear();
  keys_.clear();
}

bool WebConsole::key_event(const BrowserKey& key) {
  const TerminalInput input = terminal_input(key);
  switch (input.kind) {
    case TerminalInput::Kind::kNone:
      return false;
    case TerminalInput::Kind::kBreak:
      note_break();
      return true;
    case TerminalInput::Kind::kBytes:
      for (const char c : input.bytes) {
        input_.emplace_back(static_cast<std::uint8_t>(c));
      }
      input_.emplace_back(std::nullopt);
      return true;
  }
  return false;
}

void ScreenReport::report(std::string_view line) {
  text_ += line;
  console_.write_output(line);
}

std::string ScreenReport::line() const { return without_line_end(text_); }

}  // namespace cnfconv::platform
