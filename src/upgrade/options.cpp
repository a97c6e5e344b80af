#include "upgrade/options.h"

#include <getopt.h>

#include <array>
#include <charconv>
#include <string_view>

#include "output/cat.h"
#include "output/quote.h"

namespace cnfconv::upgrade {
namespace {

enum : int { kUndo = 256, kJson, kHelp, kVersion };

constexpr std::array<option, 9> kLong = {{
    {"dry-run", no_argument, nullptr, 'n'},
    {"undo", no_argument, nullptr, kUndo},
    {"recursive", no_argument, nullptr, 'r'},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"json", no_argument, nullptr, kJson},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
}};

// The long options that `given` ("--jo", "--jobs=4") names or begins.
std::vector<const option*> matches(std::string_view given) {
  given.remove_prefix(2);
  given = given.substr(0, given.find('='));
  std::vector<const option*> found;
  for (const option& o : kLong) {
    if (o.name != nullptr && std::string_view(o.name).starts_with(given)) {
      if (std::string_view(o.name) == given) {
        return {&o};
      }
      found.push_back(&o);
    }
  }
  return found;
}

// The message glibc's getopt would give, with the argument quoted.
// `given` is the argument getopt_long stopped behind, `c` what it gave.
std::string wrong_option(std::string_view given, int c, bool utf8) {
  const auto q = [utf8](std::string_view text) { return quote_name(text, utf8, true); };
  const std::vector<const option*> found =
      given.starts_with("--") ? matches(given) : std::vector<const option*>{};
  // A short option, unless the long one behind it is what failed.
  const bool long_one =
      given.starts_with("--") && (optopt == 0 || (found.size() == 1 && found[0]->val == optopt));
  if (!long_one) {
    const std::string option(1, static_cast<char>(optopt));
    return c == ':' ? cat("option requires an argument -- ", q(option))
                    : cat("invalid option -- ", q(option));
  }
  if (found.size() > 1) {
    std::string out =
        cat("option ", q(given.substr(0, given.find('='))), " is ambiguous; possibilities:");
    for (const option* o : found) {
      out += cat(" ", q(cat("--", o->name)));
    }
    return out;
  }
  if (found.size() == 1) {
    const std::string name = cat("--", found.front()->name);
    return c == ':' ? cat("option ", q(name), " requires an argument")
                    : cat("option ", q(name), " doesn't allow an argument");
  }
  return cat("unrecognized option ", q(given));
}

}  // namespace

Options parse_options(int argc, char** argv, bool utf8) {
  Options options;
  opterr = 0;
  optind = 0;  // glibc starts afresh, also when called again
  for (;;) {
    const int c = ::getopt_long(argc, argv, ":nrj:q", kLong.data(), nullptr);
    if (c == -1) {
      break;
    }
    switch (c) {
      case 'n':
        options.dry_run = true;
        break;
      case kUndo:
        options.undo = true;
        break;
      case 'r':
        options.recursive = true;
        break;
      case 'q':
        options.quiet = true;
        break;
      case kJson:
        options.json = true;
        break;
      case kHelp:
        options.help = true;
        return options;
      case kVersion:
        options.version = true;
        return options;
      case 'j': {
        const std::string_view value = optarg;
        unsigned jobs = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
        if (error != std::errc() || end != value.data() + value.size() || jobs == 0) {
          options.error = cat("invalid number of jobs: ", quote_name(value, utf8, true));
          return options;
        }
        options.jobs = jobs;
        break;
      }
      default: {
        // '?' for an unknown option, ':' for one without its argument.
        options.error = wrong_option(argv[optind - 1], c, utf8);
        return options;
      }
    }
  }
  options.folders.assign(argv + optind, argv + argc);
  return options;
}

}  // namespace cnfconv::upgrade
