// cnfcheck: tells, for each folder, what cnfconv would do there with each
// key, by running the conversion itself against the folder's files with
// nothing changed.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/folder_check.h"
#include "engine/json_output.h"
#include "engine/release_words.h"
#include "engine/text_output.h"
#include "output/cat.h"
#include "platform/program_output.h"
#include "programs/cnfcheck/options.h"
#include "programs/shared/folder_walk.h"

#ifndef CNFCONV_VERSION
#error "CNFCONV_VERSION is set by the build: the project's version, such as \"1.0.0\""
#endif

namespace {

constexpr int kAllConvert = 0;
constexpr int kSomeDoNot = 1;
constexpr int kUsageError = 2;
constexpr int kTrouble = 2;  // a folder that cannot be looked at, a write that failed

// The first lines of the usage are filled to this width.
constexpr std::size_t kUsageWidth = 76;

constexpr std::string_view kOptionsUsage =
    "\n"
    "  -q, --quiet    print only the folders that would not convert\n"
    "      --json     print one JSON object per folder, one per line\n"
    "      --diff     also tell what the conversion would change: the new\n"
    "                   record against the old, range by range\n"
    "  -r, --recursive  every folder at or below each FOLDER that holds a\n"
    "                   BRAXEL.CNF, as cnfupgrade -r finds them\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status:\n"
    " 0  if every folder converts with the key its BRAXEL.CNF calls for, or\n"
    "    holds a release 3.1a record already,\n"
    " 1  if any folder does not,\n"
    " 2  if the command line is wrong, a folder cannot be looked at, or the\n"
    "    output cannot be written.\n"
    "\n"
    "Full documentation: man cnfcheck\n";

// What cnfcheck does, with a key of each release of the menu.
std::string usage() {
  return cnfconv::cat(
      "Usage: cnfcheck [OPTION]... [FOLDER]...\n",
      cnfconv::filled(cnfconv::cat("Tell what cnfconv would do in each FOLDER (the current "
                                   "folder by default) ",
                                   cnfconv::check::with_each_key(),
                                   ", without changing anything there: which key BRAXEL.CNF "
                                   "calls for, where BRAXEL.XLT is wrong, whether NEW.CNF can "
                                   "be made, and how each run would end."),
                      kUsageWidth),
      kOptionsUsage);
}

constexpr std::string_view kVersion =
    "cnfcheck (cnfconv) " CNFCONV_VERSION
    "\n"
    "Copyright 2026 the cnfconv authors.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The end of a write to standard output that did not go through, as GNU
// tools report it; false when it went through.
bool write_failed(bool written) {
  if (!written) {
    cnfconv::platform::write_error(
        cnfconv::cat("cnfcheck: write error: ", std::strerror(errno != 0 ? errno : EIO), "\n"));
  }
  return !written;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cnfconv::check;
  using cnfconv::cat;
  using cnfconv::platform::display_name;
  using cnfconv::platform::write_error;
  using cnfconv::platform::write_out;
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Options options = parse_options(args);
  if (!options.error.empty()) {
    write_error(
        cat("cnfcheck: ", options.error, "\nTry 'cnfcheck --help' for more information.\n"));
    return kUsageError;
  }
  if (options.help || options.version) {
    return write_failed(write_out(options.help ? usage() : std::string(kVersion))) ? kTrouble
                                                                                   : kAllConvert;
  }
  const bool named = !options.folders.empty() || options.recursive;
  if (!named) {
    options.folders.emplace_back(".");
  }
  const cnfconv::NameStyle& names = cnfconv::platform::shown_names();
  int status = kAllConvert;
  bool first = true;
  // The folders named, or with -r those the walk of cnfupgrade -r finds.
  cnfconv::upgrade::FolderWalk walk(options.folders, options.recursive);
  while (std::optional<cnfconv::upgrade::FolderItem> item = walk.next()) {
    FolderReport report = check_folder(*item->folder);
    report.folder = display_name(item->name);
    // A folder that cannot be looked at is told on standard error, as ls
    // tells a name it cannot access; the JSON still has its object.
    if (!report.problem.empty()) {
      write_error(cat("cnfcheck: cannot access ", names.quote(report.folder, true), ": ",
                      report.problem, "\n"));
      status = kTrouble;
    } else if (!needs_nothing(report)) {
      status = std::max(status, kSomeDoNot);
    }
    if (options.quiet && needs_nothing(report)) {
      continue;
    }
    bool written = true;
    if (options.json) {
      written = write_out(json_report(report, options.diff) + "\n");
    } else if (report.problem.empty()) {
      written = write_out(cat(first ? "" : "\n", text_report(report, named, names, options.diff)));
      first = false;
    }
    if (write_failed(written)) {
      return kTrouble;
    }
  }
  return status;
}
