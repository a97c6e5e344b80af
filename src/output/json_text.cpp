#include "output/json_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "output/quote.h"

namespace cnfconv {
namespace {

void append_escape(std::string& out, std::uint32_t point) {
  std::array<char, 8> escape{};
  (void)std::snprintf(escape.data(), escape.size(), "\\u%04x", static_cast<unsigned>(point));
  out += escape.data();
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_json_string(out, text);
  return out;
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    // A run of printable ASCII that needs no escape goes in as it is.
    const std::size_t plain = i;
    while (i < text.size() && text[i] >= 0x20 && text[i] < 0x7F && text[i] != '"' &&
           text[i] != '\\') {
      ++i;
    }
    out.append(text.substr(plain, i - plain));
    if (i == text.size()) {
      break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = utf8_length(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (length > 1) {
      // Characters beyond ASCII that a terminal would take as controls are
      // written as escapes too, so that the JSON shows as itself wherever
      // it is printed.
      if (const std::uint32_t point = code_point(text, i, length); shown_as_itself(point)) {
        out.append(text.substr(i, length));
      } else {
        append_escape(out, point);
      }
      i += length;
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          append_escape(out, c);
        } else {
          out += static_cast<char>(c);
        }
        break;
    }
  }
  out += '"';
}

std::string base64(std::string_view bytes) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = 0;
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    for (std::size_t k = 0; k < 3; ++k) {
      group = (group << 8U) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0U);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= n ? kDigits[(group >> (18U - 6U * k)) & 0x3FU] : '=';
    }
  }
  return out;
}

}  // namespace cnfconv
