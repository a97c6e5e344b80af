// The run on files as Linux and Windows have them: a file behind several
// names, a device or a FIFO behind a name, reads that wait or never end,
// and write errors that come only at the close.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "conversion/run.h"
#include "support/expected_run.h"
#include "support/memory_files.h"
#include "support/scripted_console.h"

namespace cnfconv {
namespace {

using testing::Bytes;
using testing::kCreatingNew;
using testing::kCreatingOutputTable;
using testing::kMovingOldData;
using testing::kReminder;
using testing::old_record;
using testing::old_record_size;
using testing::report_line;
using testing::screen_through;
using testing::table_text;
using testing::text_bytes;
using Fs = testing::MemoryFileSystem;
using Device = Fs::Device;

const std::string& kBreak = testing::kBreakLine;

struct Case {
  std::string name;
  char key;
  std::function<void(Fs&)> arrange;
  int status;
  std::string last_line;  // the last line of the run shown
  std::string tail;       // what follows it on the screen
  std::string report;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The old record for the key, and the table, as plain files.
void plain_files(Fs& files, char key) {
  files.add_file("BRAXEL.CNF", old_record(old_record_size(key), key == '1' ? "2.3" : "3.1"));
  files.add_file("BRAXEL.XLT", text_bytes(table_text()));
}

// The create's failure is reported by the check after it: the line
// kOpeningXlt for key 1, the read of the old record for key 2.
const char* create_site(char key) { return key == '1' ? "0001:000D" : "0001:000E"; }

// A create that must not happen: NEW.CNF leads to a file the run reads
// (code 5), or to no regular file (code 152).
struct Refusal {
  const char* name;
  std::function<void(Fs&)> arrange;
  int code;
};

const Refusal kRefusals[] = {
    {"NewIsAHardLinkOfTheOldFile", [](Fs& f) { f.add_hard_link("NEW.CNF", "BRAXEL.CNF"); }, 5},
    {"NewIsASymlinkToTheOldFile", [](Fs& f) { f.add_symlink("NEW.CNF", "BRAXEL.CNF"); }, 5},
    {"NewIsAHardLinkOfTheTable", [](Fs& f) { f.add_hard_link("NEW.CNF", "BRAXEL.XLT"); }, 5},
    {"NewIsASymlinkToTheTable", [](Fs& f) { f.add_symlink("NEW.CNF", "BRAXEL.XLT"); }, 5},
    // The create would make the table through the link: it is gone again.
    {"NewIsADanglingLinkToTheMissingTable",
     [](Fs& f) {
       f.reset();
       f.add_file("BRAXEL.CNF", old_record(2048, "3.1"));
       f.add_symlink("NEW.CNF", "BRAXEL.XLT");
     },
     5},
    // The table leads to where NEW.CNF would be made: the file made goes
    // again, and the link stays.
    {"TableIsALinkToTheMissingNew", [](Fs& f) { f.add_symlink("BRAXEL.XLT", "NEW.CNF"); }, 5},
    {"NewLeadsToTheOldFileThroughTwoLinks",
     [](Fs& f) {
       f.add_symlink("OLD.LNK", "BRAXEL.CNF");
       f.add_symlink("NEW.CNF", "OLD.LNK");
     },
     5},
    // The old record was moved to NEW.CNF, and BRAXEL.CNF leads there.
    {"OldIsASymlinkToNew",
     [](Fs& f) {
       f.add_file("NEW.CNF", f.contents("BRAXEL.CNF"));
       f.add_symlink("BRAXEL.CNF", "NEW.CNF");
     },
     5},
    {"TableIsAHardLinkOfNew",
     [](Fs& f) {
       f.add_file("NEW.CNF", f.contents("BRAXEL.XLT"));
       f.add_hard_link("BRAXEL.XLT", "NEW.CNF");
     },
     5},
    {"NewIsTheNullDevice", [](Fs& f) { f.add_device("NEW.CNF", Device::kNull); }, 152},
    {"NewIsAFifo", [](Fs& f) { f.add_stream("NEW.CNF", {}, true); }, 152},
    {"NewIsADeviceOfZeros", [](Fs& f) { f.add_device("NEW.CNF", Device::kZeros); }, 152},
};

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const char key : {'1', '2'}) {
    const std::string k = std::string("_key") + key;
    for (const Refusal& r : kRefusals) {
      all.push_back({r.name + k, key, r.arrange, r.code, kCreatingNew, "",
                     report_line(r.code, create_site(key))});
    }

    // A write error that the system reports at the close.
    all.push_back({"CloseOfNewFailsWithAWriteFault" + k, key,
                   [](Fs& f) {
                     f.inject({Fs::Op::kClose, "NEW.CNF", 160, std::nullopt, 0});
                   },
                   160, kCreatingOutputTable, "", report_line(160, "0001:0016")});
    all.push_back({"CloseOfNewFindsTheMediumFull" + k, key,
                   [](Fs& f) {
                     f.inject({Fs::Op::kClose, "NEW.CNF", 101, std::nullopt, 0});
                   },
                   101, kCreatingOutputTable, "", report_line(101, "0001:0016")});
    all.push_back({"CloseOfTheOldFileFailsUnheeded" + k, key,
                   [](Fs& f) {
                     f.inject({Fs::Op::kClose, "BRAXEL.CNF", 162, std::nullopt, 0});
                   },
                   0, kReminder, "", ""});
  }
  all.push_back({"CloseOfTheTableFailsUnheeded", '1',
                 [](Fs& f) {
                   f.inject({Fs::Op::kClose, "BRAXEL.XLT", 162, std::nullopt, 0});
                 },
                 0, kReminder, "", ""});

  // Reads that wait until the user breaks (on_wait is the Ctrl+C): the
  // next line is shown, then "^C".
  all.push_back({"TableIsAFifoWhoseWriterIsIdle", '1',
                 [](Fs& f) { f.add_stream("BRAXEL.XLT", {}, true); }, 255, kCreatingOutputTable,
                 kBreak, ""});
  all.push_back({"TableIsAFifoThatStopsHalfWay", '1',
                 [](Fs& f) { f.add_stream("BRAXEL.XLT", text_bytes("1\r\n2\r\n3"), true); }, 255,
                 kCreatingOutputTable, kBreak, ""});
  all.push_back({"TableIsADeviceOfZeros", '1',
                 [](Fs& f) { f.add_device("BRAXEL.XLT", Device::kZeros); }, 255,
                 kCreatingOutputTable, kBreak, ""});
  all.push_back({"OldFileIsAFifoWhoseWriterIsIdle", '2',
                 [](Fs& f) { f.add_stream("BRAXEL.CNF", {}, true); }, 255, kMovingOldData, kBreak,
                 ""});
  // The create failed and is pending when the break comes: no report.
  all.push_back({"OldFileWaitsWhileTheCreateFailurePends", '2',
                 [](Fs& f) {
                   f.add_stream("BRAXEL.CNF", {}, true);
                   f.add_file("NEW.CNF", {}, true);
                 },
                 255, kCreatingNew, kBreak, ""});
  // Streams that end, or give all that is needed, convert like files.
  all.push_back({"OldFileIsAFifoThatEndsShort", '2',
                 [](Fs& f) { f.add_stream("BRAXEL.CNF", old_record(1000, "3.1"), false, 64); }, 100,
                 kCreatingNew, "", report_line(100, "0001:000E")});
  return all;
}

class FileRoles : public ::testing::TestWithParam<Case> {};

TEST_P(FileRoles, EveryFileKeepsItsBytes) {
  const Case& c = GetParam();
  testing::ScriptedConsole console;
  Fs files;
  testing::RecordingReport out;
  plain_files(files, c.key);
  c.arrange(files);
  files.break_requested = [&] { return console.break_requested(); };
  files.on_wait = [&] { console.request_break(); };
  const Bytes old = files.contents("BRAXEL.CNF");
  const Bytes table = files.contents("BRAXEL.XLT");
  const bool table_there = files.exists("BRAXEL.XLT");
  const bool new_there = files.exists("NEW.CNF");
  const bool new_is_file = files.is_file("NEW.CNF");
  const Bytes earlier_new = files.contents("NEW.CNF");
  console.type(std::string(1, c.key));

  EXPECT_EQ(run_conversion(console, files, out), c.status);
  const std::string version = c.key == '1' ? "2.3" : "3.1";
  EXPECT_EQ(console.screen(), screen_through(c.key, c.last_line, version) + c.tail);
  EXPECT_EQ(out.out, c.report);
  EXPECT_EQ(files.contents("BRAXEL.CNF"), old);
  EXPECT_EQ(files.contents("BRAXEL.XLT"), table);
  EXPECT_EQ(files.exists("BRAXEL.XLT"), table_there);
  if (c.status == 5 && c.last_line == kCreatingNew) {
    EXPECT_EQ(files.exists("NEW.CNF"), new_there) << "a refused create leaves no NEW.CNF";
  }
  if (c.last_line == kCreatingNew && c.status != 100) {
    EXPECT_EQ(files.is_file("NEW.CNF"), new_is_file);
    EXPECT_EQ(files.contents("NEW.CNF"), earlier_new) << "NEW.CNF is untouched";
  }
  EXPECT_EQ(console.releases(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, FileRoles, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

class Streams : public ::testing::Test {
 protected:
  int run(char key) {
    files.break_requested = [this] { return console.break_requested(); };
    files.on_wait = [this] {
      ++waits;
      console.request_break();
    };
    console.type(std::string(1, key));
    return run_conversion(console, files, out);
  }

  testing::ScriptedConsole console;
  Fs files;
  testing::RecordingReport out;
  int waits = 0;
};

// Nothing behind the end-of-file mark is needed, so a writer that keeps
// the FIFO open after it holds nothing up.
TEST_F(Streams, TableSentWholeWithItsMarkIsNotWaitedOn) {
  plain_files(files, '1');
  Bytes table = text_bytes(table_text());
  table.push_back(0x1A);
  files.add_stream("BRAXEL.XLT", table, true, 7);
  EXPECT_EQ(run('1'), 0);
  EXPECT_EQ(waits, 0);
  const Bytes& made = files.contents("NEW.CNF");
  ASSERT_EQ(made.size(), 3072U);
  for (std::size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(made[1473 + i], 255 - i) << i;
  }
}

// The old record may come in pieces: the read gathers them and stops at
// the record's size without waiting for the writer to go.
TEST_F(Streams, OldRecordInPiecesFromAFifoThatStaysOpen) {
  plain_files(files, '2');
  const Bytes old = old_record(2048, "3.1");
  files.add_stream("BRAXEL.CNF", old, true, 100);
  EXPECT_EQ(run('2'), 0);
  EXPECT_EQ(waits, 0);
  const Bytes& made = files.contents("NEW.CNF");
  ASSERT_EQ(made.size(), 3072U);
  EXPECT_TRUE(std::equal(old.begin(), old.begin() + 1729, made.begin()));
}

// Whatever reads like a file will do, a device of zeros too.
TEST_F(Streams, OldRecordFromADeviceOfZeros) {
  plain_files(files, '2');
  files.add_device("BRAXEL.CNF", Device::kZeros);
  console.type("2");
  files.break_requested = [this] { return console.break_requested(); };
  EXPECT_EQ(run_conversion(console, files, out), 0);
  const Bytes& made = files.contents("NEW.CNF");
  ASSERT_EQ(made.size(), 3072U);
  EXPECT_EQ(made[0], 0);
  EXPECT_EQ(made[3067], 0) << "an empty version text";
}

}  // namespace
}  // namespace cnfconv
