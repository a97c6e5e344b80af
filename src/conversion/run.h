#pragma once

#include "conversion/console.h"
#include "conversion/file_system.h"
#include "conversion/report_sink.h"

namespace cnfconv {

// Runs one conversion, from the banner to the end, and gives the exit
// status.  Everything the run does to the world goes through the three
// interfaces; the caller only has to end the process with the status.
int run_conversion(Console& console, FileSystem& files, ReportSink& report);

}  // namespace cnfconv
