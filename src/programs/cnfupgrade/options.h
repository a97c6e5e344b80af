#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cnfconv::upgrade {

// What the command line asks for.  Options and folders come in any order;
// "--" ends the options.
struct Options {
  bool dry_run = false;    // -n, --dry-run
  bool undo = false;       // --undo
  bool recursive = false;  // -r, --recursive
  unsigned jobs = 0;       // -j N, --jobs=N; 0: as many as there are processors
  bool quiet = false;      // -q, --quiet: only folders skipped or failed
  bool json = false;       // --json: JSON Lines
  bool diff = false;       // --diff: what the conversion changes, range by range
  // --lock-wait=SECONDS: how long a folder another process holds locked is
  // waited for; nothing: the default.
  std::optional<unsigned> lock_wait;
  bool help = false;
  bool version = false;
  std::vector<std::string> folders;
  // Why the command line is wrong, as GNU tools word it, with the argument
  // quoted so that nothing of it acts on a terminal; empty when it is right.
  std::string error;
};

// Reads the command line as GNU tools do (programs/shared/command_line.h).
// `utf8`: the terminal shows UTF-8 (for the quoting of a wrong argument).
Options parse_options(int argc, char** argv, bool utf8);

}  // namespace cnfconv::upgrade
