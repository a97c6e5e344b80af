#include "platform/program_output.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/windows/write_all.h"

namespace cnfconv::platform {
namespace {

// The characters of text in the code page.
std::wstring widen(UINT code_page, std::string_view text) {
  const int size = static_cast<int>(text.size());
  const int wide = ::MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  std::wstring chars(static_cast<std::size_t>(wide), L'\0');
  (void)::MultiByteToWideChar(code_page, 0, text.data(), size, chars.data(), wide);
  return chars;
}

bool write_to(std::FILE* stream, std::string_view text) {
  // A console shows text in its own code page; the characters go to it as
  // UTF-16, which leaves its code page as it was.
  const HANDLE handle = ::GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!text.empty() && ::GetConsoleMode(handle, &mode) != 0) {
    const std::wstring chars = widen(CP_UTF8, text);
    DWORD written = 0;
    (void)std::fflush(stream);
    return ::WriteConsoleW(handle, chars.data(), static_cast<DWORD>(chars.size()), &written,
                           nullptr) != 0;
  }
  errno = 0;
  const bool all = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && all;
}

}  // namespace

bool write_out(std::string_view text) { return write_to(stdout, text); }
bool write_error(std::string_view text) { return write_to(stderr, text); }

// A standard output that is gone loses the line; the exit status still tells.
void write_report(std::string_view line) {
  (void)write_all(::GetStdHandle(STD_OUTPUT_HANDLE), line.data(), line.size());
}

bool shows_utf8() { return true; }

const NameStyle& shown_names() {
  static const PosixNames kNames(true);
  return kNames;
}

std::string display_name(const std::string& name) {
  const std::wstring chars = widen(CP_ACP, name);
  const int wide = static_cast<int>(chars.size());
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, chars.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  (void)::WideCharToMultiByte(CP_UTF8, 0, chars.data(), wide, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

}  // namespace cnfconv::platform
