#include "upgrade/options.h"

#include <array>
#include <charconv>
#include <string_view>

#include "output/cat.h"
#include "output/quote.h"
#include "platform/common/command_line.h"

namespace cnfconv::upgrade {
namespace {

enum Index : std::uint8_t {
  kDryRun,
  kUndo,
  kRecursive,
  kJobs,
  kQuiet,
  kJson,
  kDiff,
  kHelp,
  kVersion
};

constexpr std::array<platform::FlagOption, 9> kOptions = {{
    {"dry-run", 'n'},
    {"undo"},
    {"recursive", 'r'},
    {"jobs", 'j', false, true},
    {"quiet", 'q'},
    {"json"},
    {"diff"},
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
  if (options.error.empty() && line.given[kJobs]) {
    const std::string_view value = line.values[kJobs];
    const auto [end, error] =
        std::from_chars(value.data(), value.data() + value.size(), options.jobs);
    if (error != std::errc() || end != value.data() + value.size() || options.jobs == 0) {
      options.error = cat("invalid number of jobs: ", quote(value));
    }
  }
  // An undo converts nothing: there is no account to give.
  if (options.error.empty() && options.diff && options.undo && !options.help && !options.version) {
    options.error = "options '--diff' and '--undo' are incompatible";
  }
  return options;
}

}  // namespace cnfconv::upgrade
