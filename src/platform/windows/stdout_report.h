#pragma once

#include "conversion/report_sink.h"

namespace cnfconv::platform {

// Writes the report to the standard output handle, all of it, at once.
class StdoutReport final : public ReportSink {
 public:
  void report(std::string_view line) override;
};

}  // namespace cnfconv::platform
