// Writes the sample files of this folder: for each release of the tests'
// model, a configuration of that release (named after its version text,
// with the translation table where its key reads one), and the new
// configuration the conversion must give, worked out here on its own.
//
//   make_samples <folder>     writes <folder>/2.3/..., <folder>/3.1/..., ...

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/expected_run.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Configuration data that looks the part: a title, some words and counters,
// and a filler pattern, so that every byte of a record differs from its
// neighbours and a misplaced range shows.
Bytes configuration(std::size_t size, const std::string& version) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) {
    b[i] = static_cast<std::uint8_t>((i * 37 + 11) & 0xFF);
  }
  const std::string title = "BRAXEL configuration " + version;
  std::copy(title.begin(), title.end(), b.begin() + 16);
  // The version text: length byte, then four character bytes; the last one
  // is junk behind the three-character text.
  const std::size_t v = size - 5;
  b[v] = static_cast<std::uint8_t>(version.size());
  std::copy(version.begin(), version.end(), b.begin() + static_cast<std::ptrdiff_t>(v + 1));
  b[v + 4] = 0xEE;
  return b;
}

// An input table that folds lower case onto upper case, written in the
// forms the reader takes: decimal, hexadecimal, signs, comments after the
// number, blank lines.
std::string translation_table() {
  std::string t;
  for (int i = 0; i < 256; ++i) {
    const int value = (i >= 'a' && i <= 'z') ? i - 32 : i;
    char line[64];
    if (i == 0) {
      (void)std::snprintf(line, sizeof line, "0\tentry 0: lines after a number hold comments\r\n");
    } else if (i % 64 == 0) {
      (void)std::snprintf(line, sizeof line, "\r\n  $%02X\r\n", value);
    } else if (value != i) {
      (void)std::snprintf(line, sizeof line, "%d  %c to %c\r\n", value, i, value);
    } else if (i == 255) {
      (void)std::snprintf(line, sizeof line, "-1\r\n");
    } else {
      (void)std::snprintf(line, sizeof line, "%d\r\n", value);
    }
    t += line;
  }
  return t;
}

// The table's entries as the reader must give them: lower case folded
// onto upper case, every other byte itself.
std::array<std::uint8_t, 256> table_entries() {
  std::array<std::uint8_t, 256> entries{};
  for (int i = 0; i < 256; ++i) {
    entries[static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>((i >= 'a' && i <= 'z') ? i - 32 : i);
  }
  return entries;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    (void)std::fprintf(stderr, "usage: make_samples <folder>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const std::string table = translation_table();
  for (const cnfconv::testing::Release& release : cnfconv::testing::kReleases) {
    const std::filesystem::path folder = root / release.sample;
    std::filesystem::create_directories(folder);
    const Bytes old = configuration(release.record_size, release.sample);
    write_file(folder / "BRAXEL.CNF", old);
    if (release.reads_table) {
      write_file(folder / "BRAXEL.XLT", Bytes(table.begin(), table.end()));
    }
    write_file(folder / "expected-NEW.CNF",
               cnfconv::testing::expected_new_record(release.key, old, table_entries()));
  }
  return 0;
}
