#include "programs/cnfupgrade/options.h"

#include <array>
#include <charconv>
#include <string_view>

#include "output/cat.h"
#include "output/quote.h"
#include "programs/shared/command_line.h"

namespace cnfconv::upgrade {
namespace {

// A day: a wait longer than that is a slip of the keyboard.
constexpr unsigned kLongestLockWait = 86400;

enum Index : std::uint8_t {
  kDryRun,
  kUndo,
  kRecursive,
  kJobs,
  kQuiet,
  kJson,
  kDiff,
  kLockWait,
  kHelp,
  kVersion
};

constexpr std::array<platform::FlagOption, 10> kOptions = {{
    {"dry-run", 'n'},
    {"undo"},
    {"recursive", 'r'},
    {"jobs", 'j', false, true},
    {"quiet", 'q'},
    {"json"},
    {"diff"},
    {"lock-wait", 0, false, true},
    {"help", 0, true},
    {"version", 0, true},
}};

}  // namespace

Options parse_options(int argc, char** argv, bool utf8) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto quote = [utf8](std::string_view text) { return quote_name(text, utf8, true); };
  const platform::CommandLine line = platform::parse_command_line(args, kOptions, quote);
  Options options;
  options.error = line.error;
  options.dry_run = line.given[kDryRun];
  options.undo = line.given[kUndo];
  options.recursive = line.given[kRecursive];
  options.quiet = line.given[kQuiet];
  options.json = line.given[kJson];
  options.diff = line.given[kDiff];
  options.help = line.given[kHelp];
  options.version = line.given[kVersion];
  options.folders = line.operands;
  // A whole number, all of it: "4x" is no number of jobs.
  const auto number = [](std::string_view value, unsigned& out) {
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), out);
    return error == std::errc() && end == value.data() + value.size();
  };
  if (options.error.empty() && line.given[kJobs]) {
    const std::string_view value = line.values[kJobs];
    if (!number(value, options.jobs) || options.jobs == 0) {
      options.error = cat("invalid number of jobs: ", quote(value));
    }
  }
  if (options.error.empty() && line.given[kLockWait]) {
    const std::string_view value = line.values[kLockWait];
    unsigned seconds = 0;
    if (!number(value, seconds) || seconds > kLongestLockWait) {
      options.error = cat("invalid number of seconds: ", quote(value));
    } else {
      options.lock_wait = seconds;
    }
  }
  // An undo converts nothing: there is no account to give.
  if (options.error.empty() && options.diff && options.undo && !options.help && !options.version) {
    options.error = "options '--diff' and '--undo' are incompatible";
  }
  return options;
}

}  // namespace cnfconv::upgrade
