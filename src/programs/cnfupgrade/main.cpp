// cnfupgrade: the whole job for many folders: each BRAXEL.CNF converted by
// the real run with the key its size calls for, put in place of the old
// record in one step, the old record kept as BRAXEL.OLD.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "engine/outcome_output.h"
#include "output/cat.h"
#include "platform/program_output.h"
#include "platform/upgrade_host.h"
#include "programs/cnfupgrade/jobs.h"
#include "programs/cnfupgrade/options.h"

#ifndef CNFCONV_VERSION
#error "CNFCONV_VERSION is set by the build: the project's version, such as \"1.0.0\""
#endif

namespace {

using namespace cnfconv::upgrade;
using cnfconv::cat;

constexpr int kAllDone = 0;
constexpr int kSomeNot = 1;
constexpr int kTrouble = 2;
constexpr int kNotSynced = 3;

constexpr std::string_view kUsage =
    "Usage: cnfupgrade [OPTION]... [FOLDER]...\n"
    "Upgrade the BRAXEL.CNF of each FOLDER (the current folder by default) to\n"
    "release 3.1a, with the key its size calls for, keeping the old record as\n"
    "BRAXEL.OLD.  BRAXEL.CNF holds the old record or the whole new one at every\n"
    "instant; a second run changes nothing.\n"
    "\n"
    "  -n, --dry-run    tell what each folder would get, changing nothing\n"
    "      --undo       put BRAXEL.OLD back where BRAXEL.CNF is still its upgrade\n"
    "  -r, --recursive  every folder at or below each FOLDER that holds a\n"
    "                     BRAXEL.CNF, not following symbolic links\n"
    "  -j, --jobs=N     work on N folders side by side (default: one per processor)\n"
    "      --lock-wait=SECONDS  wait at most SECONDS for a folder that another\n"
    "                     process has locked (default 10), then skip it\n"
    "  -q, --quiet      print only the folders that were skipped or failed\n"
    "      --json       print one JSON object per folder, one per line\n"
    "      --diff       also tell, under each folder upgraded, what the conversion\n"
    "                     changed: the new record against the old, range by range\n"
    "      --help       display this help and exit\n"
    "      --version    output version information and exit\n"
    "\n"
    "Exit status:\n"
    " 0  if every folder was upgraded or already current (or undone),\n"
    " 1  if any folder was skipped or failed,\n"
    " 2  if the command line is wrong, a folder cannot be looked at, or the\n"
    "    output cannot be written,\n"
    " 3  if every folder was done, but what changed in some may not be on the\n"
    "    medium yet (the folder could not be synced).\n"
    "\n"
    "Full documentation: man cnfupgrade\n";

constexpr std::string_view kVersion =
    "cnfupgrade (cnfconv) " CNFCONV_VERSION
    "\n"
    "Copyright 2026 the cnfconv authors.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Standard output, with its first error kept.  On a terminal each line is
// shown as it comes, as the characters it stands for; elsewhere the C
// library gathers the bytes.
class Output {
 public:
  Output() : terminal_(cnfconv::platform::is_terminal(cnfconv::platform::Stream::kOutput)) {}
  void put(std::string_view text) {
    if (terminal_) {
      cnfconv::platform::write_out(text);
      return;
    }
    if (error_ == 0 && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
      error_ = errno != 0 ? errno : EIO;
    }
  }
  // Hands what is gathered on, so that a process that reads the lines as
  // they come (or a run that is stopped) has every folder done so far.
  void flush() {
    if (!terminal_ && error_ == 0 && std::fflush(stdout) != 0) {
      error_ = errno != 0 ? errno : EIO;
    }
  }
  // Flushes what is gathered; the error, or 0.
  int finish() {
    if (error_ == 0 && std::fflush(stdout) != 0) {
      error_ = errno != 0 ? errno : EIO;
    }
    return error_;
  }

 private:
  bool terminal_;
  int error_ = 0;
};

// The line on a terminal's standard error that tells how far the work is,
// shown once it has gone on for a second and while a second or more is
// left; redrawn a few times a second over itself (a carriage return, and
// blanks over what is longer), and blanked at the end.
class Progress {
 public:
  explicit Progress(std::optional<std::size_t> total)
      : shown_(cnfconv::platform::is_terminal(cnfconv::platform::Stream::kError)),
        total_(total),
        start_(Clock::now()) {}

  void update(const Tally& tally, const Task& task) {
    if (!shown_) {
      return;
    }
    const auto now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    if (elapsed < 1.0 || now - drawn_ < std::chrono::milliseconds(200)) {
      return;
    }
    const std::size_t done = tally.total();
    if (total_ && done > 0 &&
        elapsed / static_cast<double>(done) * static_cast<double>(*total_ - done) < 1.0) {
      clear();
      return;
    }
    drawn_ = now;
    const std::string count =
        total_ ? cat(std::to_string(done), " of ", std::to_string(*total_)) : std::to_string(done);
    std::string line = cat(count, " folders: ", tally_text(tally, task));
    const std::size_t width = line.size();
    line.append(shown_width_ > width ? shown_width_ - width : 0, ' ');
    cnfconv::platform::write_error(cat("\r", line));
    shown_width_ = width;
  }
  void clear() {
    if (shown_width_ > 0) {
      cnfconv::platform::write_error(cat("\r", std::string(shown_width_, ' '), "\r"));
      shown_width_ = 0;
    }
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  std::optional<std::size_t> total_;
  Clock::time_point start_;
  Clock::time_point drawn_{};
  std::size_t shown_width_ = 0;  // of the line on the screen; 0: none
};

}  // namespace

int main(int argc, char** argv) {
  using cnfconv::platform::write_error;
  const bool utf8 = cnfconv::platform::shows_utf8();
  Options options = parse_options(argc, argv, utf8);
  Output out;
  if (!options.error.empty()) {
    write_error(
        cat("cnfupgrade: ", options.error, "\nTry 'cnfupgrade --help' for more information.\n"));
    return kTrouble;
  }
  if (options.help || options.version) {
    out.put(options.help ? kUsage : kVersion);
    return out.finish() == 0 ? kAllDone : kTrouble;
  }
  if (options.folders.empty()) {
    options.folders.emplace_back(".");
  }
  options.folders = cnfconv::platform::expand_folders(options.folders);
  cnfconv::platform::prepare_upgrade_process();
  Task task{options.undo, options.dry_run};
  task.diff = options.diff;
  if (options.lock_wait) {
    task.lock_wait = std::chrono::seconds(*options.lock_wait);
  }
  unsigned jobs =
      options.jobs != 0 ? options.jobs : std::max(1U, std::thread::hardware_concurrency());
  if (!options.recursive) {
    // No more threads than folders.
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, options.folders.size()));
  }
  FolderWalk walk(options.folders, options.recursive);
  Progress progress(walk.total());
  Tally tally;
  bool unreachable = false;
  // Whether a folder's line is printed: with --quiet, only where it did
  // not go through, or may not be on the medium.
  const auto shown = [&options](const FolderOutcome& outcome) {
    return !options.quiet || outcome.action == Action::kSkipped ||
           outcome.action == Action::kFailed || outcome.action == Action::kUnreachable ||
           !outcome.warning.empty();
  };
  // Worded on the jobs' threads: what the account adds is long.
  const auto describe = [&](const std::string& path, const FolderOutcome& outcome) {
    if (!shown(outcome)) {
      return std::string();
    }
    const std::string name = cnfconv::platform::display_name(path);
    return options.json ? cat(json_line(name, outcome, task), "\n")
                        : cat(text_line(name, outcome, task, cnfconv::platform::shown_names()),
                              "\n", changes_text(outcome, task));
  };
  const std::size_t batch = batch_size(cnfconv::platform::open_files_limit());
  run_jobs(walk, task, jobs, batch, describe,
           [&](const std::string& /*path*/, const FolderOutcome& outcome, const std::string& told) {
             tally.add(outcome);
             unreachable = unreachable || outcome.action == Action::kUnreachable;
             if (shown(outcome)) {
               progress.clear();
               out.put(told);
               out.flush();
             }
             progress.update(tally, task);
           });
  progress.clear();
  if (!options.json && !options.quiet) {
    out.put(cat(summary_line(tally, task), "\n"));
  }
  if (const int error = out.finish(); error != 0) {
    write_error(cat("cnfupgrade: write error: ", std::strerror(error), "\n"));
    return kTrouble;
  }
  if (unreachable) {
    return kTrouble;
  }
  if (tally.skipped + tally.failed != 0) {
    return kSomeNot;
  }
  return tally.unsynced == 0 ? kAllDone : kNotSynced;
}
