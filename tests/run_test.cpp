#include "conversion/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "support/expected_run.h"
#include "support/memory_files.h"
#include "support/scripted_console.h"

namespace cnfconv {
namespace {

using testing::Bytes;
using Fs = testing::MemoryFileSystem;
using Op = Fs::Op;

using testing::kAbortLine;
using testing::kBreakLine;
using testing::kCreatingNew;
using testing::kCreatingOutputTable;
using testing::kDone;
using testing::kMenu;
using testing::kMovingOldData;
using testing::kMovingTable;
using testing::kMovingVersion;
using testing::kOpeningCnf;
using testing::kOpeningXlt;
using testing::kReminder;
using testing::old_record;
using testing::screen_through;
using testing::table_text;
using testing::text_bytes;

class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    files.add_file("BRAXEL.CNF", old_record(1368, "2.3"));
    files.add_file("BRAXEL.XLT", text_bytes(table_text()));
  }

  int run(std::string_view keys) {
    console.type(keys);
    files.break_requested = [this] { return console.break_requested(); };
    old_before = files.contents("BRAXEL.CNF");
    table_before = files.contents("BRAXEL.XLT");
    status = run_conversion(console, files, report);
    return status;
  }

  void expect_old_files_untouched() const {
    EXPECT_EQ(files.contents("BRAXEL.CNF"), old_before);
    EXPECT_EQ(files.contents("BRAXEL.XLT"), table_before);
    for (const char* name : {"BRAXEL.CNF", "BRAXEL.XLT"}) {
      EXPECT_EQ(files.count(Op::kCreate, name), 0U) << name;
      EXPECT_EQ(files.count(Op::kWrite, name), 0U) << name;
    }
  }

  void TearDown() override {
    expect_old_files_untouched();
    EXPECT_TRUE(console.prepared());
    EXPECT_TRUE(console.low());
    EXPECT_GE(console.releases(), 1);
    EXPECT_FALSE(console.written_after_release());
  }

  testing::ScriptedConsole console;
  Fs files;
  testing::RecordingReport report;
  int status = -1;
  Bytes old_before;
  Bytes table_before;
};

TEST_F(Run, Release20Converted) {
  EXPECT_EQ(run("1"), 0);
  EXPECT_EQ(console.screen(), screen_through('1', kReminder, "2.3"));
  EXPECT_EQ(report.out, "");
  const Bytes& out = files.contents("NEW.CNF");
  ASSERT_EQ(out.size(), 3072U);
  const Bytes old = files.contents("BRAXEL.CNF");
  EXPECT_TRUE(std::equal(old.begin(), old.begin() + 1060, out.begin()));
  EXPECT_EQ(out[1461], 0x20);
  EXPECT_EQ(out[1473], 255);
  EXPECT_EQ(out[1728], 0);
  EXPECT_EQ(out[1805 + 200], 200);
  EXPECT_EQ(out[3067], 3);
  EXPECT_EQ(files.open_handles(), 0U);
  // One read of exactly the record, one write of exactly the new record.
  EXPECT_EQ(files.count(Op::kRead, "BRAXEL.CNF"), 1U);
  EXPECT_EQ(files.count(Op::kWrite, "NEW.CNF"), 1U);
}

TEST_F(Run, Release30Converted) {
  files.add_file("BRAXEL.CNF", old_record(2048, "3.1"));
  EXPECT_EQ(run("2"), 0);
  EXPECT_EQ(console.screen(), screen_through('2', kReminder, "3.1"));
  const Bytes& out = files.contents("NEW.CNF");
  ASSERT_EQ(out.size(), 3072U);
  const Bytes old = files.contents("BRAXEL.CNF");
  EXPECT_TRUE(std::equal(old.begin(), old.begin() + 1729, out.begin()));
  EXPECT_EQ(files.count(Op::kOpenRead, "BRAXEL.XLT"), 0U) << "no table for a 3.x source";
  EXPECT_EQ(files.open_handles(), 0U);
}

TEST_F(Run, Release30WithoutTableFile) {
  files.reset();
  files.add_file("BRAXEL.CNF", old_record(2048, "3.1"));
  EXPECT_EQ(run("2"), 0);
  EXPECT_EQ(files.contents("NEW.CNF").size(), 3072U);
}

TEST_F(Run, OldFileLongerThanTheRecordIsReadOnlyAsFarAsTheRecord) {
  Bytes longer = old_record(1368, "2.3");
  longer.resize(5000, 0x77);
  files.add_file("BRAXEL.CNF", longer);
  EXPECT_EQ(run("1"), 0);
  const auto read = std::ranges::find(files.calls(), Op::kRead, &Fs::Call::op);
  ASSERT_NE(read, files.calls().end());
  EXPECT_EQ(read->asked, 1368U);
}

TEST_F(Run, Release30FileConvertedAsRelease20) {
  files.add_file("BRAXEL.CNF", old_record(2048, "3.1"));
  EXPECT_EQ(run("1"), 0);
  // The version text comes from bytes 1363-1367, whatever they hold.
  EXPECT_EQ(files.contents("NEW.CNF")[3067], std::min<std::uint8_t>(old_record(2048, "")[1363], 4));
}

TEST_F(Run, ExistingNewFileIsReplaced) {
  files.add_file("NEW.CNF", Bytes(9000, 1));
  EXPECT_EQ(run("1"), 0);
  EXPECT_EQ(files.contents("NEW.CNF").size(), 3072U);
}

TEST_F(Run, VersionTextIsWrittenAsItsBytes) {
  files.add_file("BRAXEL.CNF", old_record(1368, "a\rb\x1b"));
  EXPECT_EQ(run("1"), 0);
  EXPECT_NE(console.screen().find(kMovingVersion + "a\rb\x1b\r\n"), std::string::npos);
}

TEST_F(Run, EmptyVersionTextLeavesTheLineEndingInItsSpace) {
  files.add_file("BRAXEL.CNF", old_record(1368, ""));
  EXPECT_EQ(run("1"), 0);
  EXPECT_NE(console.screen().find(kMovingVersion + "\r\n"), std::string::npos);
}

// ---- The menu.

TEST_F(Run, QuitInEitherCase) {
  for (const char* key : {"Q", "q"}) {
    console.reset();
    EXPECT_EQ(run(key), 0);
    EXPECT_EQ(console.screen(), kMenu) << "nothing behind the prompt";
    EXPECT_TRUE(files.calls().empty()) << "no file touched";
    EXPECT_EQ(report.out, "");
  }
}

TEST_F(Run, RejectedKeysLeaveNoTrace) {
  // A digit no release has, '0', Enter, Esc, space, Ctrl+C, Ctrl+Z, letters,
  // high bytes, and keys without a character code other than Alt+N, Alt+M,
  // PgDn, Alt+F10.
  const std::string rejected = std::string(1, testing::kNotAMenuKey) +
                               std::string(
                                   "0\r\x1b \x03\x1a\x7f"
                                   "axZ\xe1\xf1") +
                               std::string("\0\x3b\0\x48\0\x50", 6);
  EXPECT_EQ(run(rejected + "1"), 0);
  EXPECT_EQ(console.screen().substr(0, kMenu.size() + 3), kMenu + "1\r\n");
}

struct ScanCase {
  std::uint8_t scan;
  int status;
  std::string echo;
};

TEST_F(Run, KeysWithoutCharacterCodeAnswerByTheirScanCode) {
  const ScanCase cases[] = {
      {0x31, 0, "1\r\n"},  // Alt+N
      {0x32, 0, "2\r\n"},  // Alt+M
      {0x51, 0, ""},       // PgDn
      {0x71, 0, ""},       // Alt+F10
  };
  for (const ScanCase& c : cases) {
    console.reset();
    files.reset();
    files.add_file("BRAXEL.CNF", old_record(2048, "3.1"));
    files.add_file("BRAXEL.XLT", text_bytes("1\r\n"));
    console.type_byte(0);
    console.type_byte(c.scan);
    EXPECT_EQ(run(""), c.status);
    EXPECT_EQ(console.screen().substr(0, kMenu.size() + c.echo.size()), kMenu + c.echo);
    if (c.echo.empty()) {
      EXPECT_EQ(console.screen(), kMenu);
    }
  }
}

TEST_F(Run, KeysTypedAheadAreTakenInOrderAndTheRestLeft) {
  EXPECT_EQ(run("x1q2"), 0);
  EXPECT_EQ(console.screen().substr(0, kMenu.size() + 3), kMenu + "1\r\n");
  EXPECT_EQ(console.keys_left(), 2U);
}

// ---- Failures.

// What is left of NEW.CNF: none, the earlier file, or a file of new_size bytes.
enum class Left { kAbsent, kUnchanged, kSized };

struct FailureCase {
  std::string name;
  char choice;
  std::function<void(Fs&)> setup;
  int status;
  std::string last_line;  // the last line shown before the report
  std::string report;     // the report line, "" for none
  Left left;
  std::size_t new_size = 0;  // for a partly written NEW.CNF
};

Fs::Fault fault(Op op, const char* name, int failure,
                std::optional<std::size_t> transfer = std::nullopt) {
  return {op, name, static_cast<FailureCode>(failure), transfer, 0};
}

const Bytes kEarlierNew(100, 0x42);

std::vector<FailureCase> failure_cases() {
  std::vector<FailureCase> cases;
  for (const char choice : {'1', '2'}) {
    const std::string c(1, choice);
    cases.push_back({"OldFileMissing" + c, choice, [](Fs& f) { f.reset(); }, 2, kOpeningCnf,
                     "Runtime error 002 at 0001:000C.\r\n", Left::kAbsent});
    for (const int failure : {3, 4, 5, 150, 152}) {
      cases.push_back({"OldFileOpenFails" + std::to_string(failure) + "_" + c, choice,
                       [failure](Fs& f) {
                         f.add_file("NEW.CNF", kEarlierNew);
                         f.inject(fault(Op::kOpenRead, "BRAXEL.CNF", failure));
                       },
                       failure, kOpeningCnf,
                       "Runtime error " + std::string(failure < 100 ? "00" : "") +
                           std::to_string(failure) + " at 0001:000C.\r\n",
                       Left::kUnchanged});
    }
    cases.push_back({"OldFileIsADirectory" + c, choice,
                     [](Fs& f) {
                       f.reset();
                       f.add_directory("BRAXEL.CNF");
                     },
                     5, kOpeningCnf, "Runtime error 005 at 0001:000C.\r\n", Left::kAbsent});
    cases.push_back({"OldFileReadFails" + c, choice,
                     [](Fs& f) { f.inject(fault(Op::kRead, "BRAXEL.CNF", 161, 10)); }, 161,
                     choice == '1' ? kOpeningXlt : kCreatingNew,
                     "Runtime error 161 at 0001:000E.\r\n", Left::kSized});
    cases.push_back(
        {"WriteFails" + c, choice, [](Fs& f) { f.inject(fault(Op::kWrite, "NEW.CNF", 160, 512)); },
         160, kCreatingOutputTable, "Runtime error 160 at 0001:0014.\r\n", Left::kSized, 512});
    cases.push_back({"DiskFull" + c, choice, [](Fs& f) { f.set_capacity(1000); }, 101,
                     kCreatingOutputTable, "Runtime error 101 at 0001:0014.\r\n", Left::kSized,
                     1000});
    cases.push_back({"NothingWritten" + c, choice,
                     [](Fs& f) { f.inject(fault(Op::kWrite, "NEW.CNF", 0, 0)); }, 101,
                     kCreatingOutputTable, "Runtime error 101 at 0001:0014.\r\n", Left::kSized});
  }
  // The create fails: reported by the next check, which for a 3.x source
  // follows the read of the old record.
  cases.push_back({"NewFileReadOnly1", '1', [](Fs& f) { f.add_file("NEW.CNF", kEarlierNew, true); },
                   5, kCreatingNew, "Runtime error 005 at 0001:000D.\r\n", Left::kUnchanged});
  cases.push_back({"NewFileReadOnly2", '2', [](Fs& f) { f.add_file("NEW.CNF", kEarlierNew, true); },
                   5, kCreatingNew, "Runtime error 005 at 0001:000E.\r\n", Left::kUnchanged});
  cases.push_back({"NewFileIsADirectory1", '1', [](Fs& f) { f.add_directory("NEW.CNF"); }, 5,
                   kCreatingNew, "Runtime error 005 at 0001:000D.\r\n", Left::kSized});
  for (const int failure : {3, 4, 150}) {
    cases.push_back({"CreateFails" + std::to_string(failure), '1',
                     [failure](Fs& f) { f.inject(fault(Op::kCreate, "NEW.CNF", failure)); },
                     failure, kCreatingNew,
                     "Runtime error " + std::string(failure < 100 ? "00" : "") +
                         std::to_string(failure) + " at 0001:000D.\r\n",
                     Left::kAbsent});
  }
  cases.push_back({"CreateFailsThenShortRead2", '2',
                   [](Fs& f) {
                     f.add_file("BRAXEL.CNF", old_record(1368, "2.3"));
                     f.add_file("NEW.CNF", kEarlierNew, true);
                   },
                   100, kCreatingNew, "Runtime error 100 at 0001:000E.\r\n", Left::kUnchanged});
  cases.push_back({"CreateFailsThenReadError2", '2',
                   [](Fs& f) {
                     f.inject(fault(Op::kCreate, "NEW.CNF", 4));
                     f.inject(fault(Op::kRead, "BRAXEL.CNF", 152));
                   },
                   152, kCreatingNew, "Runtime error 152 at 0001:000E.\r\n", Left::kAbsent});
  cases.push_back({"OldFileOneByteShort1", '1',
                   [](Fs& f) {
                     Bytes b = old_record(1368, "2.3");
                     b.pop_back();
                     f.add_file("BRAXEL.CNF", b);
                   },
                   100, kOpeningXlt, "Runtime error 100 at 0001:000E.\r\n", Left::kSized});
  cases.push_back({"OldFileOneByteShort2", '2',
                   [](Fs& f) { f.add_file("BRAXEL.CNF", old_record(2047, "3.1")); }, 100,
                   kCreatingNew, "Runtime error 100 at 0001:000E.\r\n", Left::kSized});
  cases.push_back({"Release20FileWithChoice2", '2',
                   [](Fs& f) { f.add_file("BRAXEL.CNF", old_record(1368, "2.3")); }, 100,
                   kCreatingNew, "Runtime error 100 at 0001:000E.\r\n", Left::kSized});
  cases.push_back({"TableInvalidNumber", '1',
                   [](Fs& f) { f.add_file("BRAXEL.XLT", text_bytes("1\r\n2\r\n65A\r\n")); }, 106,
                   kMovingTable, "Runtime error 106 at 0003:0001.\r\n", Left::kSized});
  // A code above 255 from the system reaches the status and the report by
  // its low 8 bits.
  cases.push_back({"CodeAbove255", '2',
                   [](Fs& f) { f.inject(fault(Op::kRead, "BRAXEL.CNF", 0x134)); }, 0x34,
                   kCreatingNew, "Runtime error 052 at 0001:000E.\r\n", Left::kSized});
  cases.push_back({"TableReadFails", '1',
                   [](Fs& f) { f.inject(fault(Op::kRead, "BRAXEL.XLT", 161)); }, 161, kMovingTable,
                   "Runtime error 161 at 0003:0001.\r\n", Left::kSized});
  return cases;
}

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failures, EndWithTheReportOfTheCheckThatFoundThem) {
  const FailureCase& c = GetParam();
  testing::ScriptedConsole console;
  Fs files;
  testing::RecordingReport report;
  // An old file of the chosen release, unless the case says otherwise.
  files.add_file("BRAXEL.CNF", c.choice == '1' ? old_record(1368, "2.3") : old_record(2048, "3.1"));
  files.add_file("BRAXEL.XLT", text_bytes(table_text()));
  c.setup(files);
  files.break_requested = [&] { return console.break_requested(); };
  const Bytes old = files.contents("BRAXEL.CNF");
  console.type(std::string(1, c.choice));

  EXPECT_EQ(run_conversion(console, files, report), c.status);
  EXPECT_EQ(console.screen(),
            screen_through(c.choice, c.last_line, c.choice == '1' ? "2.3" : "3.1"));
  EXPECT_EQ(report.out, c.report);
  EXPECT_LE(report.reports, 1);
  switch (c.left) {
    case Left::kAbsent:
      EXPECT_FALSE(files.exists("NEW.CNF"));
      break;
    case Left::kUnchanged:
      EXPECT_EQ(files.contents("NEW.CNF"), kEarlierNew);
      break;
    case Left::kSized:
      EXPECT_EQ(files.contents("NEW.CNF").size(), c.new_size);
      break;
  }
  if (c.choice == '1' && (c.last_line == kOpeningCnf || c.last_line == kCreatingNew)) {
    EXPECT_EQ(files.count(Op::kOpenRead, "BRAXEL.XLT"), 0U) << "the table file is not opened";
  }
  EXPECT_EQ(files.count(Op::kWrite, "BRAXEL.CNF"), 0U);
  EXPECT_EQ(console.releases(), 1);
  EXPECT_FALSE(console.written_after_release());
  EXPECT_EQ(files.contents("BRAXEL.CNF"), old);
}

INSTANTIATE_TEST_SUITE_P(Table, Failures, ::testing::ValuesIn(failure_cases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(Run, TableFileMissingAborts) {
  files.reset();
  files.add_file("BRAXEL.CNF", old_record(1368, "2.3"));
  files.add_file("NEW.CNF", kEarlierNew);
  EXPECT_EQ(run("1"), 1);
  EXPECT_EQ(console.screen(), screen_through('1', kOpeningXlt) + "\r\n" + kAbortLine + "\r\n");
  EXPECT_EQ(report.out, "");
  EXPECT_TRUE(files.contents("NEW.CNF").empty()) << "the earlier content is lost";
  EXPECT_EQ(files.count(Op::kRead, "BRAXEL.CNF"), 0U) << "opened but never read";
}

TEST_F(Run, TableFileFailingToOpenForAnyReasonAborts) {
  for (const int failure : {3, 4, 5, 152}) {
    console.reset();
    files.reset();
    files.add_file("BRAXEL.CNF", old_record(1368, "2.3"));
    files.add_file("BRAXEL.XLT", text_bytes("1\r\n"));
    files.inject(fault(Op::kOpenRead, "BRAXEL.XLT", failure));
    EXPECT_EQ(run("1"), 1) << failure;
    EXPECT_EQ(report.out, "");
  }
}

// ---- Break requests.

TEST_F(Run, BreakAtTheMenu) {
  console.type("x");
  console.break_at_read();
  console.type("1");
  EXPECT_EQ(run(""), 255);
  EXPECT_EQ(console.screen(), kMenu + kBreakLine);
  EXPECT_EQ(console.keys_left(), 0U) << "typed-ahead keys are discarded";
  EXPECT_TRUE(files.calls().empty());
  EXPECT_EQ(report.out, "");
}

TEST_F(Run, EndOfKeysIsABreak) {
  EXPECT_EQ(run("x"), 255);
  EXPECT_EQ(console.screen(), kMenu + kBreakLine);
}

TEST_F(Run, BreakNotedBeforeTheKeyReadIsActedOnThere) {
  console.break_after_write(testing::run_writes('Q', "").size());  // the prompt
  EXPECT_EQ(run("1"), 255);
  EXPECT_EQ(console.screen(), kMenu + kBreakLine);
}

TEST_F(Run, AnExceptionLeavingTheRunReleasesTheConsoleOnce) {
  files.on_call = [](const Fs::Call& call) {
    if (call.op == Op::kRead) {
      throw std::bad_alloc();
    }
  };
  EXPECT_THROW(run("2"), std::bad_alloc);
  EXPECT_EQ(console.releases(), 1);
  EXPECT_EQ(report.out, "");
}

TEST_F(Run, BreakWhileReadingTheOldRecordShowsTheNextLineFirst) {
  files.on_call = [&](const Fs::Call& call) {
    if (call.op == Op::kRead && call.name == "BRAXEL.CNF") {
      console.request_break();
    }
  };
  EXPECT_EQ(run("1"), 255);
  EXPECT_EQ(console.screen(), screen_through('1', kMovingOldData) + kBreakLine);
  EXPECT_TRUE(files.contents("NEW.CNF").empty());
  EXPECT_EQ(report.out, "");
}

TEST_F(Run, BreakWhileReadingTheTable) {
  files.on_call = [&](const Fs::Call& call) {
    if (call.op == Op::kRead && call.name == "BRAXEL.XLT") {
      console.request_break();
    }
  };
  EXPECT_EQ(run("1"), 255);
  EXPECT_EQ(console.screen(), screen_through('1', kCreatingOutputTable, "2.3") + kBreakLine);
  EXPECT_TRUE(files.contents("NEW.CNF").empty());
}

TEST_F(Run, BreakAfterTheWriteLeavesTheNewFileComplete) {
  files.on_call = [&](const Fs::Call& call) {
    if (call.op == Op::kWrite) {
      console.request_break();
    }
  };
  EXPECT_EQ(run("2"), 100) << "a 1368-byte file with choice 2 fails before the write";
  console.reset();
  files.add_file("BRAXEL.CNF", old_record(2048, "3.1"));
  EXPECT_EQ(run("2"), 255);
  EXPECT_EQ(console.screen(), screen_through('2', kDone, "3.1") + kBreakLine);
  EXPECT_EQ(files.contents("NEW.CNF").size(), 3072U);
}

TEST_F(Run, BreakAtTheLastLineTakesThePlaceOfTheEnd) {
  // The reminder, the last write of a choice 1 run.
  console.break_after_write(testing::run_writes('1', "2.3").size());
  EXPECT_EQ(run("1"), 255);
  EXPECT_EQ(console.screen(), screen_through('1', kReminder, "2.3") + kBreakLine);
}

TEST_F(Run, BreakWhileAFailureIsPendingIsActedOnAtTheReleaseInPlaceOfTheReport) {
  files.inject(fault(Op::kOpenRead, "BRAXEL.CNF", 5));
  files.on_call = [&](const Fs::Call& call) {
    if (call.op == Op::kOpenRead) {
      console.request_break();
    }
  };
  EXPECT_EQ(run("1"), 255);
  EXPECT_EQ(console.screen(), screen_through('1', kOpeningCnf) + kBreakLine);
  EXPECT_EQ(report.out, "") << "no report after a break";
  EXPECT_FALSE(files.exists("NEW.CNF"));
}

TEST_F(Run, BreakDuringTheAbortMessage) {
  files.reset();
  files.add_file("BRAXEL.CNF", old_record(1368, "2.3"));
  files.on_call = [&](const Fs::Call& call) {
    if (call.name == "BRAXEL.XLT") {
      console.request_break();
    }
  };
  EXPECT_EQ(run("1"), 255);
  EXPECT_EQ(console.screen(), screen_through('1', kOpeningXlt) + "\r\n" + kBreakLine);
}

}  // namespace
}  // namespace cnfconv
