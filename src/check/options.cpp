#include "check/options.h"

#include <array>

namespace cnfconv::check {
namespace {

struct LongOption {
  std::string_view name;
  bool Options::*flag;
};

// Any unique beginning of a long option names it, as with getopt_long.
constexpr auto kLongOptions = std::to_array<LongOption>({
    {"quiet", &Options::quiet},
    {"json", &Options::json},
    {"help", &Options::help},
    {"version", &Options::version},
});

// Takes "--name" or "--name=value"; false when the parsing must stop.
bool take_long(std::string_view arg, Options& options) {
  const std::string_view body = arg.substr(2);
  const std::string_view name = body.substr(0, body.find('='));
  std::vector<const LongOption*> matches;
  for (const LongOption& option : kLongOptions) {
    if (option.name == name) {
      matches = {&option};
      break;
    }
    if (option.name.starts_with(name)) {
      matches.push_back(&option);
    }
  }
  if (matches.empty()) {
    options.error = "unrecognized option '" + std::string(arg) + "'";
    return false;
  }
  if (matches.size() > 1) {
    options.error = "option '--" + std::string(name) + "' is ambiguous; possibilities:";
    for (const LongOption* option : matches) {
      options.error += " '--" + std::string(option->name) + "'";
    }
    return false;
  }
  const LongOption& option = *matches.front();
  if (name.size() < body.size()) {
    options.error = "option '--" + std::string(option.name) + "' doesn't allow an argument";
    return false;
  }
  options.*(option.flag) = true;
  return !options.help && !options.version;
}

// Takes "-q" and clusters of short options.
bool take_short(std::string_view arg, Options& options) {
  for (const char c : arg.substr(1)) {
    if (c != 'q') {
      options.error = std::string("invalid option -- '") + c + "'";
      return false;
    }
    options.quiet = true;
  }
  return true;
}

}  // namespace

Options parse_options(std::span<const std::string_view> args) {
  Options options;
  bool options_ended = false;
  for (const std::string_view arg : args) {
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
      options.folders.emplace_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg.starts_with("--") ? !take_long(arg, options) : !take_short(arg, options)) {
      break;
    }
  }
  return options;
}

}  // namespace cnfconv::check
