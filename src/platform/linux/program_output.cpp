#include "platform/program_output.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <string_view>

#include "platform/linux/write_all.h"

namespace cnfconv::platform {
namespace {

bool write_to(std::FILE* stream, std::string_view text) {
  errno = 0;
  const bool all = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && all;
}

}  // namespace

bool write_out(std::string_view text) { return write_to(stdout, text); }
bool write_error(std::string_view text) { return write_to(stderr, text); }

// A standard output that is gone loses the line; the exit status still tells.
void write_report(std::string_view line) {
  (void)write_all(STDOUT_FILENO, line.data(), line.size());
}

bool shows_utf8() {
  static const bool kUtf8 = [] {
    (void)std::setlocale(LC_CTYPE, "");
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::string_view(codeset) == "UTF-8" || std::string_view(codeset) == "utf8");
  }();
  return kUtf8;
}

const NameStyle& shown_names() {
  static const PosixNames kNames(shows_utf8());
  return kNames;
}

// The bytes of a name are the name.
std::string display_name(const std::string& name) { return name; }

}  // namespace cnfconv::platform
