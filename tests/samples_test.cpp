// The bundled samples convert to the new files that their generator worked
// out on its own.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "conversion/run.h"
#include "support/expected_run.h"
#include "support/memory_files.h"
#include "support/scripted_console.h"

namespace cnfconv {
namespace {

testing::Bytes load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each release's sample, with its key.
TEST(Samples, ConvertToTheExpectedNewFile) {
  for (const testing::Release& s : testing::kReleases) {
    const std::string dir = std::string(CNFCONV_SAMPLES_DIR) + "/" + s.sample + "/";
    testing::MemoryFileSystem files;
    files.add_file("BRAXEL.CNF", load(dir + "BRAXEL.CNF"));
    if (s.reads_table) {
      files.add_file("BRAXEL.XLT", load(dir + "BRAXEL.XLT"));
    }
    testing::ScriptedConsole console;
    testing::RecordingReport report;
    console.type(std::string(1, s.key));
    EXPECT_EQ(run_conversion(console, files, report), 0) << s.sample;
    EXPECT_EQ(files.contents("NEW.CNF"), load(dir + "expected-NEW.CNF")) << s.sample;
  }
}

// The sample's table written again, every entry behind a comment that
// takes its line to 65 to 70 characters, so that each scan for a line's
// end goes past the line's first 64 bytes.  The entries are the ones the
// sample's new file holds in its input table, bytes 1473 to 1728.
TEST(Samples, EntriesBehindLongCommentsConvertToTheSameNewFile) {
  const std::string dir = std::string(CNFCONV_SAMPLES_DIR) + "/2.3/";
  const testing::Bytes expected = load(dir + "expected-NEW.CNF");
  ASSERT_EQ(expected.size(), 3072U);
  for (const auto& [name, line_end] :
       {std::pair{"CR LF", "\r\n"}, std::pair{"CR", "\r"}, std::pair{"LF", "\n"}}) {
    SCOPED_TRACE(name);
    std::string table;
    for (std::size_t k = 0; k < 256; ++k) {
      std::string line = std::to_string(expected[1473 + k]) + "\tentry " + std::to_string(k);
      while (line.size() < 65 + k % 6) {
        line += ", and a comment that runs on";
      }
      line.resize(65 + k % 6);
      table += line + line_end;
    }
    testing::MemoryFileSystem files;
    files.add_file("BRAXEL.CNF", load(dir + "BRAXEL.CNF"));
    files.add_file("BRAXEL.XLT", testing::Bytes(table.begin(), table.end()));
    testing::ScriptedConsole console;
    testing::RecordingReport report;
    console.type("1");
    EXPECT_EQ(run_conversion(console, files, report), 0);
    EXPECT_EQ(files.contents("NEW.CNF"), expected);
  }
}

}  // namespace
}  // namespace cnfconv
