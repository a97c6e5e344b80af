#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "conversion/console.h"
#include "conversion/run.h"
#include "platform/web/browser_keys.h"
#include "platform/web/text_screen.h"
#include "terminal/keystrokes.h"

namespace cnfconv::platform {

// Where the screen is shown and the keys come from: the page.
class PageView {
 public:
  PageView() = default;
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;
  virtual ~PageView() = default;

  // Shows the rows of the screen that changed.
  virtual void show(const TextScreen& screen, TextScreen::Rows changed) = 0;
  virtual void bell() = 0;
  // Returns once the page has had a key event or a break request, which it
  // hands to the console (key_event, note_break) while this waits.
  virtual void wait_for_key() = 0;
};

// The console of the page: the text screen, and the keys typed on the page,
// made into the PC's keys by the terminal front ends' own keyboard.
class WebConsole final : public Console {
 public:
  explicit WebConsole(PageView& view, std::uint8_t start_attribute = TextScreen::kStartAttribute)
      : view_(view), screen_(start_attribute) {}

  void prepare() override;
  void write(std::span<const std::uint8_t> text) override;
  std::optional<std::uint8_t> read_key() override;
  bool break_requested() const override { return noting_breaks_ && break_noted_; }
  void discard_typeahead() override;
  void release() override { noting_breaks_ = false; }

  // A key pressed on the page; gives whether it is a key of the run, which
  // the browser should then not act on itself.  Keys come in any time and
  // wait for the run's next key read.
  bool key_event(const BrowserKey& key);
  // The break key.
  void note_break() { break_noted_ = true; }

  // Standard output, which on this console's screen shows where the run's
  // text stopped, as in a terminal.
  void write_output(std::string_view text);

  [[nodiscard]] const TextScreen& screen() const { return screen_; }

 private:
  void show();
  // The next byte of the keys the page has given; the end of a key's
  // bytes comes as a wait that ran out, which ends a begun sequence.
  KeyboardByte next_byte();

  PageView& view_;
  TextScreen screen_;
  bool noting_breaks_ = false;
  bool break_noted_ = false;
  // Each key event's bytes, then nothing, which ends an escape sequence
  // begun by them: a key's event holds the whole key.
  std::deque<std::optional<std::uint8_t>> input_;
  KeystrokeQueue keys_;
};

// The run-time error report: shown on the console's screen, as standard
// output is in a terminal, and kept for the page.
class ScreenReport final : public ReportSink {
 public:
  explicit ScreenReport(WebConsole& console) : console_(console) {}
  void report(std::string_view line) override;
  // The report without its line end; empty if none.
  [[nodiscard]] std::string line() const;

 private:
  WebConsole& console_;
  std::string text_;
};

}  // namespace cnfconv::platform
