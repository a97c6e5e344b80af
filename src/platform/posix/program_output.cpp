#include "platform/program_output.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <string_view>

namespace cnfconv::platform {
namespace {

void write_to(std::FILE* stream, std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stream);
  (void)std::fflush(stream);
}

}  // namespace

void write_out(std::string_view text) { write_to(stdout, text); }
void write_error(std::string_view text) { write_to(stderr, text); }

bool shows_utf8() {
  static const bool kUtf8 = [] {
    (void)std::setlocale(LC_CTYPE, "");
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr && std::string_view(codeset) == "UTF-8";
  }();
  return kUtf8;
}

// The bytes of a name are the name.
std::string display_name(const std::string& name) { return name; }

}  // namespace cnfconv::platform
