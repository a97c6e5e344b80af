#pragma once

#include <string>
#include <string_view>

#include "conversion/console.h"
#include "conversion/file_system.h"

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

// The report line as a phrase: without the CR LF the run ends it with.
inline std::string without_line_end(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
    line.pop_back();
  }
  return line;
}

// Runs one conversion, from the banner to the end, and gives the exit
// status.  Everything the run does to the world goes through the three
// interfaces; the caller only has to end the process with the status.
int run_conversion(Console& console, FileSystem& files, ReportSink& report);

}  // namespace cnfconv
