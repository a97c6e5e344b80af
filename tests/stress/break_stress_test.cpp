// Many release 2.0 to 2.3 conversions of the built program on a
// pseudo-terminal, each broken by the interrupt key or SIGTERM at a random
// moment: at the menu, while the long translation table is read, while the
// new file is written, after the end.  Whenever the break lands, the run
// ends with 0 or 255, gives the terminal back as it found it, leaves the old
// file alone and NEW.CNF absent, empty or complete.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "e2e/pty_session.h"
#include "support/expected_run.h"

namespace cnfconv::e2e {
namespace {

using Clock = std::chrono::steady_clock;

const std::filesystem::path kSample = std::filesystem::path(CNFCONV_SAMPLES_DIR) / "2.3";

// Runs, and the time they may take together; the loop ends at whichever
// comes first.
constexpr int kRuns = 100;
constexpr auto kTimeBudget = 40s;
// The blanks behind the third number: the skip of its line reads them all.
constexpr std::size_t kBlankBytes = std::size_t{64} << 20;

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A translation table whose third line is mostly blanks, so that reading it
// takes a while; its 256 entries lie in the first 256 lines all the same.
void write_long_table(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "1\r\n2\r\n3";
  const std::string blanks(std::size_t{1} << 20, ' ');
  for (std::size_t written = 0; written < kBlankBytes; written += blanks.size()) {
    out << blanks;
  }
  out << "\r\n4\r\n";
}

struct Outcome {
  int status = -1;
  std::string screen;
  std::string standard_output;
  bool terminal_restored = false;
  std::string old_file;
  std::optional<std::string> new_file;  // nothing when absent
  std::chrono::microseconds took{};     // from the key to the last line, when not broken
};

enum class Break { kNone, kInterruptKey, kTerminate };

// One run in a fresh folder: '1' typed at the menu, then the break after
// `delay`.
Outcome run_once(const std::filesystem::path& table, Break how, std::chrono::microseconds delay) {
  ScratchFolder folder;
  folder.copy_from(kSample / "BRAXEL.CNF");
  std::filesystem::create_symlink(table, folder.path() / "BRAXEL.XLT");
  SpawnOptions options;
  options.folder = folder.path();
  PtySession run(options);
  Outcome o;
  if (!run.wait_for_screen(testing::kPrompt, 20s)) {
    o.screen = run.screen();
    return o;
  }
  const auto start = Clock::now();
  run.type("1");
  if (how != Break::kNone) {
    std::this_thread::sleep_for(delay);
    if (how == Break::kInterruptKey) {
      run.type("\x03");
    } else {
      run.send_signal(SIGTERM);
    }
  }
  if (how == Break::kNone && run.wait_for_screen(testing::kReminder, 20s)) {
    o.took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  }
  o.status = run.wait_exit(20s);
  o.screen = run.screen();
  o.standard_output = run.standard_output();
  o.terminal_restored = run.terminal_restored();
  o.old_file = folder.read("BRAXEL.CNF");
  if (folder.exists("NEW.CNF")) {
    o.new_file = folder.read("NEW.CNF");
  }
  return o;
}

TEST(BreakStress, EveryRunEndsCleanWheneverTheBreakLands) {
  const ScratchFolder shared;
  const std::filesystem::path table = shared.path() / "BRAXEL.XLT";
  write_long_table(table);
  const std::string old_file = file_bytes(kSample / "BRAXEL.CNF");

  // A run without a break gives the complete new file and the time from the
  // key to the last line here, over which the breaks are spread.
  const Outcome whole = run_once(table, Break::kNone, {});
  ASSERT_EQ(whole.status, 0) << plain_lines(whole.screen);
  ASSERT_TRUE(whole.new_file.has_value());
  ASSERT_EQ(whole.new_file->size(), 3072U);
  const std::string complete = *whole.new_file;

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay_us(0, whole.took.count() * 5 / 4);
  const auto deadline = Clock::now() + kTimeBudget;
  int runs = 0;
  int broken = 0;
  std::map<std::string, int> left;  // what NEW.CNF was after each run
  for (; runs < kRuns && Clock::now() < deadline; ++runs) {
    const Break how = runs % 2 == 0 ? Break::kInterruptKey : Break::kTerminate;
    const std::chrono::microseconds delay(delay_us(random));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(runs) + ", " +
                 (how == Break::kInterruptKey ? "interrupt key" : "SIGTERM") + " after " +
                 std::to_string(delay.count()) + " us");
    const Outcome o = run_once(table, how, delay);
    ASSERT_TRUE(o.status == 0 || o.status == 255) << "status " << o.status << "\n"
                                                  << plain_lines(o.screen);
    if (o.status == 255) {
      ++broken;
      EXPECT_NE(o.screen.find("^C\r\n"), std::string::npos) << plain_lines(o.screen);
    }
    EXPECT_EQ(o.standard_output, "");
    EXPECT_TRUE(o.terminal_restored);
    EXPECT_EQ(o.old_file, old_file);
    ++left[!o.new_file ? "absent" : o.new_file->empty() ? "empty" : "complete"];
    if (o.new_file) {
      EXPECT_TRUE(o.new_file->empty() || *o.new_file == complete)
          << "NEW.CNF of " << o.new_file->size() << " bytes";
    }
    if (o.status == 0) {
      EXPECT_EQ(o.new_file, complete);
    }
  }
  // Not a check of timing: only so that the log tells what was covered.
  std::cout << runs << " runs, " << broken << " ended by the break; a whole run took "
            << whole.took.count() << " us from the key to the last line; NEW.CNF";
  for (const auto& [state, count] : left) {
    std::cout << " " << state << " " << count;
  }
  std::cout << "\n";
}

}  // namespace
}  // namespace cnfconv::e2e
