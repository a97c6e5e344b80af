#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "conversion/console.h"
#include "conversion/run.h"

namespace cnfconv::testing {

// A console that takes its keys from a script and keeps what was written.
// When the script runs out, a key read meets a break request, as the end
// of piped keys does.
class ScriptedConsole final : public Console {
 public:
  // Back to a console that was never used.
  void reset();
  // Queues keys; each character is one key read.
  void type(std::string_view keys);
  void type_byte(std::uint8_t key) { script_.emplace_back(key); }
  // The key read that reaches this point of the script meets a break.
  void break_at_read() { script_.emplace_back(std::nullopt); }
  // A break is noted right after the given console write (1 is the first).
  void break_after_write(std::size_t n) { break_after_write_ = n; }
  // Notes a break now, as the break key would.
  void request_break() { break_ = true; }

  [[nodiscard]] const std::string& screen() const { return screen_; }
  [[nodiscard]] std::size_t writes() const { return writes_; }
  [[nodiscard]] std::size_t keys_left() const { return script_.size(); }
  [[nodiscard]] int releases() const { return releases_; }
  [[nodiscard]] bool prepared() const { return prepared_; }
  // Low intensity comes with the preparation.
  [[nodiscard]] bool low() const { return prepared_; }
  [[nodiscard]] bool written_after_release() const { return written_after_release_; }

  void prepare() override { prepared_ = true; }
  void write(std::span<const std::uint8_t> text) override;
  std::optional<std::uint8_t> read_key() override;
  bool break_requested() const override { return break_; }
  void discard_typeahead() override { script_.clear(); }
  void release() override { ++releases_; }

 private:
  std::deque<std::optional<std::uint8_t>> script_;
  std::string screen_;
  std::size_t writes_ = 0;
  std::size_t break_after_write_ = 0;
  bool break_ = false;
  bool prepared_ = false;
  bool written_after_release_ = false;
  int releases_ = 0;
};

// Standard output, kept.
class RecordingReport final : public ReportSink {
 public:
  void report(std::string_view line) override {
    out += line;
    ++reports;
  }
  std::string out;
  int reports = 0;
};

}  // namespace cnfconv::testing
