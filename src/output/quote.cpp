#include "output/quote.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace cnfconv {
namespace {

// Printable ASCII that no shell reads as anything but itself.
bool plain(unsigned char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
    return true;
  }
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '/':
    case ':':
    case ',':
    case '+':
    case '%':
    case '@':
    case ']':
      return true;
    case '~':
    case '#':
      return !first;
    default:
      return false;
  }
}

std::string escaped(unsigned char c) {
  switch (c) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\v':
      return "\\v";
    default:
      break;
  }
  std::array<char, 8> out{};
  (void)std::snprintf(out.data(), out.size(), "\\%03o", static_cast<unsigned>(c));
  return out.data();
}

}  // namespace

std::uint32_t code_point(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  if (length == 1) {
    return byte(0);
  }
  if (length == 2) {
    return ((byte(0) & 0x1FU) << 6) | (byte(1) & 0x3FU);
  }
  if (length == 3) {
    return ((byte(0) & 0x0FU) << 12) | ((byte(1) & 0x3FU) << 6) | (byte(2) & 0x3FU);
  }
  return ((byte(0) & 0x07U) << 18) | ((byte(1) & 0x3FU) << 12) | ((byte(2) & 0x3FU) << 6) |
         (byte(3) & 0x3FU);
}

bool shown_as_itself(std::uint32_t c) {
  return !(c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB));
}

std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned min_second = 0x80;
  unsigned max_second = 0xBF;
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    min_second = lead == 0xE0 ? 0xA0 : 0x80;
    max_second = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    min_second = lead == 0xF0 ? 0x90 : 0x80;
    max_second = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(at + 1) < min_second || byte(at + 1) > max_second) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

std::string quote_name(std::string_view name, bool utf8, bool always) {
  bool all_plain = !always && !name.empty();
  for (std::size_t i = 0; i < name.size() && all_plain; ++i) {
    all_plain = plain(static_cast<unsigned char>(name[i]), i == 0);
  }
  if (all_plain) {
    return std::string(name);
  }
  std::string out;
  bool quoted = false;    // inside '...'
  bool escaping = false;  // inside $'...'
  const auto enter = [&](bool escape) {
    if (escape != escaping || (!escape && !quoted)) {
      if (quoted || escaping) {
        out += '\'';
      }
      out += escape ? "$'" : "'";
      quoted = !escape;
      escaping = escape;
    }
  };
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    const std::size_t length = utf8_length(name, i);
    const bool printable = c >= 0x20 && c < 0x7F;
    const bool character = utf8 && length > 1 && shown_as_itself(code_point(name, i, length));
    if (c == '\'') {
      enter(true);
      out += "\\'";
      ++i;
    } else if (printable || character) {
      enter(false);
      out.append(name.substr(i, printable ? 1 : length));
      i += printable ? 1 : length;
    } else {
      enter(true);
      out += escaped(c);
      ++i;
    }
  }
  if (quoted || escaping) {
    out += '\'';
  }
  return out.empty() ? "''" : out;
}

std::string PosixNames::join(std::string_view folder, std::string_view name) const {
  std::string path(folder);
  if (!path.empty() && !path.ends_with('/')) {
    path += '/';
  }
  path.append(name);
  return path;
}

}  // namespace cnfconv
