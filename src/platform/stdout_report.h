#pragma once

#include "conversion/report_sink.h"

namespace cnfconv::platform {

// Writes the report to standard output, all of it, at once.  Each platform
// folder provides the definition.
class StdoutReport final : public ReportSink {
 public:
  void report(std::string_view line) override;
};

}  // namespace cnfconv::platform
