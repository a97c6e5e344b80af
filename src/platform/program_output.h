#pragma once

// What the programs write to standard output and standard error.  Each
// platform folder provides the definitions.

#include <string>
#include <string_view>

#include "conversion/run.h"
#include "output/quote.h"

namespace cnfconv::platform {

// Writes UTF-8 text to standard output, or to standard error; a Windows
// console gets it as the characters it stands for.  False when the text
// did not all go (errno says why).
bool write_out(std::string_view text);
bool write_error(std::string_view text);

// Writes cnfconv's report line to standard output as it is, byte for
// byte, all of it at once.
void write_report(std::string_view line);

// The run's standard output.
class StdoutReport final : public ReportSink {
 public:
  void report(std::string_view line) override { write_report(line); }
};

// Whether the text shown to the user is read as UTF-8: the locale says so
// on POSIX systems (LC_ALL, LC_CTYPE, LANG); the Windows console takes the
// characters themselves.
bool shows_utf8();

// Names as the platform's shell reads them back, a folder's files joined
// to it by the platform's separator: GNU tools' quoting and '/' on POSIX
// systems, Command Prompt's double quotes and the backslash on Windows.
const NameStyle& shown_names();

// A name from the command line as UTF-8: on Windows the arguments come in
// the system's code page.
std::string display_name(const std::string& name);

}  // namespace cnfconv::platform
