// The bundled samples convert to the new files that their generator worked
// out on its own.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "conversion/run.h"
#include "support/memory_files.h"
#include "support/scripted_console.h"

namespace cnfconv {
namespace {

testing::Bytes load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Sample {
  const char* folder;
  const char* keys;
  bool has_table;
};

TEST(Samples, ConvertToTheExpectedNewFile) {
  for (const Sample& s : {Sample{"2.3", "1", true}, Sample{"3.1", "2", false}}) {
    const std::string dir = std::string(CNFCONV_SAMPLES_DIR) + "/" + s.folder + "/";
    testing::MemoryFileSystem files;
    files.add_file("BRAXEL.CNF", load(dir + "BRAXEL.CNF"));
    if (s.has_table) {
      files.add_file("BRAXEL.XLT", load(dir + "BRAXEL.XLT"));
    }
    testing::ScriptedConsole console;
    testing::RecordingReport report;
    console.type(s.keys);
    EXPECT_EQ(run_conversion(console, files, report), 0) << s.folder;
    EXPECT_EQ(files.contents("NEW.CNF"), load(dir + "expected-NEW.CNF")) << s.folder;
  }
}

}  // namespace
}  // namespace cnfconv
