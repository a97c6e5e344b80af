#include "expected_run.h"

#include <algorithm>
#include <stdexcept>

namespace cnfconv::testing {

std::vector<std::string> lines_of(char choice, const std::string& version) {
  std::vector<std::string> lines = {std::string(1, choice), "", "", "Opening BRAXEL.CNF",
                                    "Creating NEW.CNF"};
  if (choice == '1') {
    lines.emplace_back("Opening BRAXEL.XLT");
  }
  lines.emplace_back("Moving old data to NEW.CNF");
  lines.push_back("Moving Version to NEW.CNF : " + version);
  if (choice == '1') {
    lines.emplace_back("Moving Translate Table to NEW.CNF");
  }
  for (const char* line : {"Creating new Ouput Translate Table", "Done.", "",
                           "Don't forget to rename NEW.CNF to BRAXEL.CNF!"}) {
    lines.emplace_back(line);
  }
  return lines;
}

std::string screen_through(char choice, const std::string& last, const std::string& version) {
  std::string screen = kMenu;
  for (const std::string& line : lines_of(choice, version)) {
    screen += line + kCrLf;
    if (line == last) {
      return screen;
    }
  }
  throw std::invalid_argument("no line " + last);
}

std::vector<std::uint8_t> old_record(std::size_t size, std::string_view version) {
  std::vector<std::uint8_t> b(size);
  for (std::size_t i = 0; i < size; ++i) {
    b[i] = static_cast<std::uint8_t>((i * 13 + 5) & 0xFF);
  }
  b[size - 5] = static_cast<std::uint8_t>(version.size());
  std::copy(version.begin(), version.end(), b.end() - 4);
  return b;
}

std::vector<std::uint8_t> text_bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string table_text() {
  std::string t;
  for (int i = 0; i < 256; ++i) {
    t += std::to_string(255 - i) + kCrLf;
  }
  return t;
}

}  // namespace cnfconv::testing
