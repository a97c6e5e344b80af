#include "programs/cnfcheck/options.h"

#include <array>
#include <utility>

#include "output/quote.h"
#include "platform/program_output.h"
#include "programs/shared/command_line.h"

namespace cnfconv::check {
namespace {

using platform::FlagOption;

// In the order of Options' flags.
constexpr auto kOptions = std::to_array<FlagOption>({
    {"quiet", 'q'},
    {"json"},
    {"diff"},
    {"recursive", 'r'},
    {"help", 0, true},
    {"version", 0, true},
});

}  // namespace

Options parse_options(std::span<const std::string_view> args) {
  platform::CommandLine line = platform::parse_command_line(
      args, kOptions,
      [](std::string_view arg) { return quote_name(arg, platform::shows_utf8(), true); });
  Options options;
  options.quiet = line.given[0];
  options.json = line.given[1];
  options.diff = line.given[2];
  options.recursive = line.given[3];
  options.help = line.given[4];
  options.version = line.given[5];
  options.folders = std::move(line.operands);
  options.error = std::move(line.error);
  return options;
}

}  // namespace cnfconv::check
