#pragma once

// Runs a program as a user would from a shell script: in a folder, with
// its standard input from a string and its output kept, in a session of
// its own without a controlling terminal (so that cnfconv's screen goes to
// standard error), under a time limit.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cnfconv::check::testing {

struct RunSettings {
  std::filesystem::path folder = ".";
  std::string input;
  std::chrono::milliseconds limit{10000};
  std::optional<uid_t> user;                     // run as this user (and its group), when root
  std::vector<gid_t> groups;                     // and with these groups beside it
  std::optional<unsigned long> file_size_limit;  // RLIMIT_FSIZE in bytes
};

struct Ran {
  int status = -1;  // the exit status; -1 when it did not exit by itself
  bool timed_out = false;
  std::string out;
  std::string err;
  std::chrono::microseconds cpu{0};  // the processor time it took, user and system
  long peak_kib = 0;                 // its largest resident memory
};

Ran run_program(const std::vector<std::string>& argv, const RunSettings& settings);

}  // namespace cnfconv::check::testing
