#include "platform/program_output.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "output/cat.h"
#include "output/quote.h"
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

// Names as Command Prompt reads them back.  A name stays as it is unless
// it holds a character for which cmd's own file name completion puts a
// name in double quotes (a blank and &()[]{}^=;!%'+,`~), or one that cmd
// acts on anyway (<, >, | and the double quote, which no Windows name
// holds) or a control; then it goes in double quotes, with a run of
// backslashes at its end doubled, so that a program's command line takes
// the closing quote as the end of the name and the backslashes as they
// are.  Inside double quotes cmd has no way to write a double quote, and a
// character that cannot be shown (a control, one that formats the text or
// turns its order around, a byte that is no UTF-8) must not reach the
// screen: each of them is shown as '?', which no Windows name holds, so the
// name cannot be taken for another one, and which dir and cnfupgrade take
// as a wildcard for the one character.
class CmdNames final : public NameStyle {
 public:
  std::string quote(std::string_view name, bool always) const override {
    constexpr std::string_view kSpecial = " &()[]{}^=;!%'+,`~<>|";
    std::string shown;
    bool quoted = always || name.empty();
    for (std::size_t i = 0; i < name.size();) {
      const std::size_t length = utf8_length(name, i);
      if (length == 0 || name[i] == '"' || !shown_as_itself(code_point(name, i, length))) {
        shown += '?';
        quoted = true;
        i += std::max<std::size_t>(length, 1);
        continue;
      }
      quoted = quoted || (length == 1 && kSpecial.find(name[i]) != std::string_view::npos);
      shown.append(name.substr(i, length));
      i += length;
    }
    if (!quoted) {
      return shown;
    }
    const std::size_t last = shown.find_last_not_of('\\');
    shown.append(last == std::string::npos ? shown.size() : shown.size() - last - 1, '\\');
    return cat("\"", shown, "\"");
  }

  // A folder that ends in a separator takes the name as it is, as the
  // folder layer names its files (win_folder.cpp).
  std::string join(std::string_view folder, std::string_view name) const override {
    std::string path(folder);
    if (!path.empty() && !path.ends_with('\\') && !path.ends_with('/')) {
      path += '\\';
    }
    path.append(name);
    return path;
  }
};

}  // namespace

bool write_out(std::string_view text) { return write_to(stdout, text); }
bool write_error(std::string_view text) { return write_to(stderr, text); }

// A standard output that is gone loses the line; the exit status still tells.
void write_report(std::string_view line) {
  (void)write_all(::GetStdHandle(STD_OUTPUT_HANDLE), line.data(), line.size());
}

bool shows_utf8() { return true; }

const NameStyle& shown_names() {
  static const CmdNames kNames;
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
