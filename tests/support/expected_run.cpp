#include "expected_run.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

namespace cnfconv::testing {
namespace {

std::string line(std::string_view text) { return std::string(text) + kCrLf; }

// The writes up to and including the prompt.
std::vector<std::string> menu_writes() {
  std::vector<std::string> w = {line(kBanner), line("")};
  for (const Release& r : kReleases) {
    w.push_back(line(r.menu_line));
  }
  for (const std::string& text : {line(kMenuQuit), line(""), kPrompt}) {
    w.push_back(text);
  }
  return w;
}

// A byte range of the new record, both ends in.
struct Range {
  std::size_t first;
  std::size_t last;
};

constexpr std::size_t kNewSize = 3072;
constexpr Range kSpaces{1461, 1470};
constexpr Range kInputTable{1473, 1728};
constexpr Range kOutputTable{1805, 2060};
constexpr std::size_t kNewVersion = 3067;

}  // namespace

const Release& release(char key) {
  const auto row = std::ranges::find(kReleases, key, &Release::key);
  if (row == kReleases.end()) {
    throw std::invalid_argument(std::string("no release has the key ") + key);
  }
  return *row;
}

bool is_release_key(char key) {
  return std::ranges::find(kReleases, key, &Release::key) != kReleases.end();
}

std::vector<std::string> lines_of(char key, const std::string& version) {
  const bool reads_table = release(key).reads_table;
  std::vector<std::string> lines = {std::string(1, key), "", "", kOpeningCnf, kCreatingNew};
  if (reads_table) {
    lines.push_back(kOpeningXlt);
  }
  lines.push_back(kMovingOldData);
  lines.push_back(kMovingVersion + version);
  if (reads_table) {
    lines.push_back(kMovingTable);
  }
  for (const std::string& text : {kCreatingOutputTable, kDone, std::string(), kReminder}) {
    lines.push_back(text);
  }
  return lines;
}

std::string screen_through(char key, const std::string& last, const std::string& version) {
  std::string screen = kMenu;
  for (const std::string& text : lines_of(key, version)) {
    screen += text + kCrLf;
    if (text == last) {
      return screen;
    }
  }
  throw std::invalid_argument("no line " + last);
}

std::vector<std::string> run_writes(char key, std::string_view version) {
  std::vector<std::string> w = menu_writes();
  if (!is_release_key(key)) {
    return w;
  }
  // Every line is a write of its own, but for line 14: the progress text,
  // then the version and the line end.
  for (const std::string& text : lines_of(key, std::string(version))) {
    if (text.starts_with(kMovingVersion)) {
      w.push_back(kMovingVersion);
      w.push_back(line(version));
    } else {
      w.push_back(line(text));
    }
  }
  return w;
}

std::vector<std::string> aborted_writes(char key, std::string_view version) {
  std::vector<std::string> w = run_writes(key, version);
  const auto opening = std::ranges::find(w, line(kOpeningXlt));
  w.erase(opening + 1, w.end());
  w.push_back(line(""));
  w.push_back(line(kAbortLine));
  return w;
}

std::string report_line(int code, std::string_view location) {
  std::array<char, 8> digits{};
  (void)std::snprintf(digits.data(), digits.size(), "%03d", code & 0xFF);
  return "Runtime error " + std::string(digits.data()) + " at " + std::string(location) + "." +
         kCrLf;
}

std::size_t old_record_size(char key) { return release(key).record_size; }

std::size_t version_offset(char key) { return old_record_size(key) - 5; }

std::string version_of(char key, std::span<const std::uint8_t> old) {
  const std::size_t at = version_offset(key);
  if (old.size() < at + 5) {
    return {};
  }
  const std::size_t n = std::min<std::size_t>(old[at], 4);
  return {old.begin() + static_cast<std::ptrdiff_t>(at + 1),
          old.begin() + static_cast<std::ptrdiff_t>(at + 1 + n)};
}

std::vector<std::uint8_t> expected_new_record(char key, std::span<const std::uint8_t> old,
                                              std::span<const std::uint8_t, 256> entries) {
  const Release& from = release(key);
  std::vector<std::uint8_t> r(kNewSize, 0);
  std::copy_n(old.begin(), from.carried, r.begin());
  if (from.reads_table) {
    std::fill(r.begin() + kSpaces.first, r.begin() + kSpaces.last + 1, 0x20);
    std::copy(entries.begin(), entries.end(), r.begin() + kInputTable.first);
  }
  for (std::size_t i = kOutputTable.first; i <= kOutputTable.last; ++i) {
    r[i] = static_cast<std::uint8_t>(i - kOutputTable.first);
  }
  const std::string version = version_of(key, old);
  r[kNewVersion] = static_cast<std::uint8_t>(version.size());
  std::copy(version.begin(), version.end(), r.begin() + kNewVersion + 1);
  return r;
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
