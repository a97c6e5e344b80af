#include "programs/shared/command_line.h"

#include <getopt.h>

#include <string_view>

namespace cnfconv::platform {
namespace {

// getopt_long gives an option found as its `val`: the option's index in
// the table, above every character.
constexpr int kFirstIndex = 256;

// What getopt_long gives for an operand when the option letters begin
// with '-': the operands come in their place among the options, so that
// both come in any order whether or not POSIXLY_CORRECT is set.
constexpr int kOperand = 1;

// The name of a long option as written, without "--" and "=value".
std::string_view long_name(std::string_view arg) {
  const std::string_view body = arg.substr(2);
  return body.substr(0, body.find('='));
}

// The words of an error, from what getopt_long tells of it: '?' with
// `optopt` the option that takes no argument, the short option that is
// not one, or 0 for a long option that names none or more than one; ':'
// for an option without the value it takes.
std::string error_of(std::string_view arg, int found, int opt, std::span<const FlagOption> options,
                     const QuoteArgument& quote) {
  const FlagOption* option =
      opt >= kFirstIndex ? &options[static_cast<std::size_t>(opt - kFirstIndex)] : nullptr;
  if (option != nullptr) {
    // mingw-w64's getopt_long (the BSD one) gives ':' also for a value
    // given to an option that takes none.
    return "option '--" + std::string(option->name) +
           (found == ':' && option->takes_value ? "' requires an argument"
                                                : "' doesn't allow an argument");
  }
  if (found == ':') {
    return "option requires an argument -- " + quote(std::string(1, static_cast<char>(opt)));
  }
  if (opt != 0) {
    return "invalid option -- " + quote(std::string(1, static_cast<char>(opt)));
  }
  const std::string_view name = long_name(arg);
  std::string possibilities;
  for (const FlagOption& option : options) {
    if (std::string_view(option.name).starts_with(name)) {
      possibilities += " '--" + std::string(option.name) + "'";
    }
  }
  if (possibilities.empty()) {
    return "unrecognized option " + quote(arg);
  }
  return "option " + quote(std::string("--").append(name)) +
         " is ambiguous; possibilities:" + possibilities;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> args,
                               std::span<const FlagOption> options, const QuoteArgument& quote) {
  // getopt_long works on a C argv: a copy of the arguments behind a
  // program name.
  std::vector<std::string> words{""};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  std::vector<option> longs;
  longs.reserve(options.size() + 1);
  // A ':' behind the '-' has getopt_long tell a missing value as ':'.
  std::string letters = "-:";
  for (std::size_t i = 0; i < options.size(); ++i) {
    const int argument = options[i].takes_value ? required_argument : no_argument;
    longs.push_back({options[i].name, argument, nullptr, kFirstIndex + static_cast<int>(i)});
    if (options[i].letter != 0) {
      letters += options[i].letter;
      letters += options[i].takes_value ? ":" : "";
    }
  }
  longs.push_back({});

  CommandLine line;
  line.given.assign(options.size(), false);
  line.values.assign(options.size(), "");
  const int argc = static_cast<int>(words.size());
  opterr = 0;  // the errors are told in GNU's words below
  optind = 0;  // from the start, in glibc and mingw-w64 alike
  for (;;) {
    const int found = getopt_long(argc, argv.data(), letters.c_str(), longs.data(), nullptr);
    if (found == -1) {
      break;
    }
    if (found == kOperand) {
      line.operands.emplace_back(optarg);
      continue;
    }
    if (found == '?' || found == ':') {
      line.error =
          error_of(argv[static_cast<std::size_t>(optind - 1)], found, optopt, options, quote);
      return line;
    }
    std::size_t index = 0;
    if (found >= kFirstIndex) {
      index = static_cast<std::size_t>(found - kFirstIndex);
    } else {
      while (options[index].letter != found) {
        ++index;
      }
    }
    line.given[index] = true;
    if (options[index].takes_value) {
      line.values[index] = optarg;
    }
    if (options[index].stops) {
      return line;
    }
  }
  // Behind "--", every argument is an operand.
  line.operands.insert(line.operands.end(), argv.begin() + optind, argv.end() - 1);
  return line;
}

}  // namespace cnfconv::platform
