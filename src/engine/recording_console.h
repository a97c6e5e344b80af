#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "conversion/console.h"
#include "conversion/run.h"
#include "engine/screen.h"

namespace cnfconv::check {

// A console that answers the menu with one key and keeps the screen.  It
// never waits: a second key read, which a run that took its key never
// makes, meets a break request, as the end of piped keys does.
class RecordingConsole final : public Console {
 public:
  explicit RecordingConsole(std::uint8_t key) : key_(key) {}

  [[nodiscard]] const Screen& screen() const { return screen_; }

  void prepare() override {}
  void write(std::span<const std::uint8_t> text) override { screen_.write(text); }
  std::optional<std::uint8_t> read_key() override { return std::exchange(key_, std::nullopt); }
  bool break_requested() const override { return false; }
  void discard_typeahead() override { key_.reset(); }
  void release() override {}

 private:
  std::optional<std::uint8_t> key_;
  Screen screen_;
};

// Standard output, kept.
class RecordedReport final : public ReportSink {
 public:
  void report(std::string_view line) override { line_ += line; }
  [[nodiscard]] const std::string& line() const { return line_; }

 private:
  std::string line_;
};

}  // namespace cnfconv::check
