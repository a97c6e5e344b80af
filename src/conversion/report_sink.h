#pragma once

#include <string_view>

namespace cnfconv {

// The process's standard output, which takes the run-time error report and
// nothing else.
class ReportSink {
 public:
  ReportSink() = default;
  ReportSink(const ReportSink&) = delete;
  ReportSink& operator=(const ReportSink&) = delete;
  virtual ~ReportSink() = default;

  virtual void report(std::string_view line) = 0;
};

}  // namespace cnfconv
