#include "platform/program_output.h"

#include <cstdio>

namespace cnfconv::platform {
namespace {

void write_to(std::FILE* stream, std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stream);
  (void)std::fflush(stream);
}

}  // namespace

void write_out(std::string_view text) { write_to(stdout, text); }
void write_error(std::string_view text) { write_to(stderr, text); }

// The bytes of a name are the name.
std::string display_name(const std::string& name) { return name; }

}  // namespace cnfconv::platform
