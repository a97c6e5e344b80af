#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cnfconv::platform {

// One option of a program's command line: a flag, or an option that takes
// a value (-j 4, -j4, --jobs=4, --jobs 4).
struct FlagOption {
  const char* name;          // the long name, without "--"
  char letter = 0;           // the short name, or 0 for none
  bool stops = false;        // the parsing stops at it, as at --help and --version
  bool takes_value = false;  // it takes a value
};

// What a command line holds.
struct CommandLine {
  std::vector<bool> given;          // for each option of the table, whether it was given
  std::vector<std::string> values;  // for each option that takes one, its last value
  std::vector<std::string> operands;
  // Why the command line is wrong, as GNU tools word it ("unrecognized
  // option '--x'"), whatever the system's C library would say; empty when
  // it is right.
  std::string error;
};

// Reads the arguments behind the program's name with the C library's
// getopt_long, as GNU tools do: options and operands in any order (also
// under POSIXLY_CORRECT), "--" ends the options, "-" is an operand, a long
// option may be cut to any unique beginning, short options cluster.  The parsing stops at the
// first error and at an option that stops it: what follows is not looked
// at.
// An argument echoed in an error goes through `quote`, which writes it
// between quotes, so that no byte of it acts on a terminal.
using QuoteArgument = std::function<std::string(std::string_view)>;
CommandLine parse_command_line(std::span<const std::string_view> args,
                               std::span<const FlagOption> options, const QuoteArgument& quote);

}  // namespace cnfconv::platform
