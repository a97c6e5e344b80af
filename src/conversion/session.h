#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "conversion/console.h"
#include "conversion/failure_code.h"
#include "conversion/run.h"

namespace cnfconv {

// How a run ended; thrown by Session::end and caught where the run started.
struct RunEnded {
  int status;
};

// The run's failure model and its use of the console: the pending failure
// code, the failure check, console writes that show nothing while a code is
// pending, break requests acted on at key reads, writes and the release,
// and every way out of the run.
class Session {
 public:
  Session(Console& console, ReportSink& report) : console_(console), report_(report) {}

  void set_pending(FailureCode failure) { pending_ = failure; }

  // Writes the text, unless a failure is pending, then acts on a break.
  void write(std::string_view text);
  void write(std::span<const std::uint8_t> text);
  // Writes the text and a line end, then makes the failure check.
  void show(std::string_view text, CheckSite site);
  // Ends the run with the report when a failure code is pending.
  void check(CheckSite site);
  // Waits for a key; acts on a break noted before or while waiting.
  std::uint8_t read_key();
  // Releases the console, where a noted break takes over, and ends the run.
  [[noreturn]] void end(int status);

 private:
  [[noreturn]] void end_by_break();
  [[noreturn]] void finish(int status, const std::string* report_line);

  Console& console_;
  ReportSink& report_;
  FailureCode pending_ = code::kNone;
};

}  // namespace cnfconv
