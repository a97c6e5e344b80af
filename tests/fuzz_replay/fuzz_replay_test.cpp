// Every committed fuzz input, seeds and regressions alike, goes through the
// same check as in its fuzz target and must break nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_check.h"
#include "table_check.h"

namespace cnfconv::fuzz {
namespace {

namespace fs = std::filesystem;

using Check = std::string (*)(std::span<const std::uint8_t>);

struct Target {
  const char* name;
  Check check;
};

const Target kTargets[] = {{"table_reader", check_table_reader}, {"run", check_run}};

struct Input {
  const Target* target;
  fs::path path;
};

std::vector<Input> inputs() {
  std::vector<Input> found;
  for (const Target& t : kTargets) {
    for (const char* kind : {"corpus", "regressions"}) {
      const fs::path dir = fs::path(CNFCONV_FUZZ_DIR) / kind / t.name;
      if (!fs::is_directory(dir)) {
        continue;
      }
      for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        if (e.is_regular_file() && e.path().filename().string().front() != '.') {
          found.push_back({&t, e.path()});
        }
      }
    }
  }
  std::ranges::sort(found, {}, [](const Input& i) { return i.path; });
  return found;
}

void PrintTo(const Input& input, std::ostream* os) { *os << input.path.filename().string(); }

std::string test_name(const Input& input) {
  std::string name = std::string(input.target->name) + "_" +
                     input.path.parent_path().parent_path().filename().string() + "_" +
                     input.path.filename().string();
  for (char& c : name) {
    c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
  }
  return name;
}

class FuzzInput : public ::testing::TestWithParam<Input> {};

TEST_P(FuzzInput, BreaksNothing) {
  const Input& input = GetParam();
  std::ifstream in(input.path, std::ios::binary);
  ASSERT_TRUE(in.good()) << input.path;
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  EXPECT_EQ(input.target->check(bytes), "") << input.path;
}

INSTANTIATE_TEST_SUITE_P(Committed, FuzzInput, ::testing::ValuesIn(inputs()),
                         [](const auto& info) { return test_name(info.param); });

TEST(FuzzInputs, AreThere) {
  // A wrong folder would make the suite above empty without a word.
  for (const Target& t : kTargets) {
    EXPECT_TRUE(fs::is_directory(fs::path(CNFCONV_FUZZ_DIR) / "corpus" / t.name)) << t.name;
  }
}

}  // namespace
}  // namespace cnfconv::fuzz
