#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cnfconv::check {

// What the command line asks for.  Options and folders come in any order;
// "--" ends the options, so every later argument is a folder.
struct Options {
  bool quiet = false;      // -q, --quiet: only the folders that would not convert
  bool json = false;       // --json: one JSON object per folder and line
  bool diff = false;       // --diff: also what the conversion changes, range by range
  bool recursive = false;  // -r, --recursive: every folder at or below each that holds a record
  bool help = false;       // --help: the usage text, nothing else
  bool version = false;    // --version: the version text, nothing else
  std::vector<std::string> folders;
  // Why the command line is not one cnfcheck takes, as GNU tools word it
  // ("unrecognized option '--x'"); empty when it is.
  std::string error;
};

// Reads the arguments behind the program's name.  Parsing stops at --help
// or --version, as at an error: what follows is not looked at.
Options parse_options(std::span<const std::string_view> args);

}  // namespace cnfconv::check
