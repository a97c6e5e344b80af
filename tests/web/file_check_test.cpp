// What the page tells of the chosen files before the menu: cnfcheck's own
// lines for a folder that holds them, found by cnfcheck's own check of the
// page's folder.

#include "programs/page/file_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory/memory_folder.h"
#include "support/sample_changes.h"

namespace cnfconv::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes load(const std::string& name) {
  std::ifstream in(std::string(CNFCONV_SAMPLES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of the README's cnfcheck transcript, for the current folder.
TEST(FileCheck, TheSamples) {
  MemoryFolder release2;
  release2.put("BRAXEL.CNF", load("2.3/BRAXEL.CNF"));
  release2.put("BRAXEL.XLT", load("2.3/BRAXEL.XLT"));
  EXPECT_EQ(check_text(release2),
            "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1\n"
            "BRAXEL.CNF: key 1 reads the version \"2.3\"\n"
            "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259\n"
            "NEW.CNF: absent: the run creates it\n"
            "key 1: completed (status 0)\n"
            "key 2: Runtime error 100 at 0001:000E. (status 100)\n"
            "converts with key 1\n");
  MemoryFolder release3;
  release3.put("braxel.cnf", load("3.1/BRAXEL.CNF"));
  EXPECT_EQ(check_text(release3),
            "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2\n"
            "BRAXEL.CNF: key 1 reads the version \"/Ty\u20a7\"\n"
            "BRAXEL.CNF: key 2 reads the version \"3.1\"\n"
            "BRAXEL.XLT: missing; only key 1 reads it\n"
            "NEW.CNF: absent: the run creates it\n"
            "key 1: File BRAXEL.XLT was not found.  Aborted. (status 1)\n"
            "key 2: completed (status 0)\n"
            "converts with key 2\n");
  // Nothing was made in the folder, and the run finds its files as chosen.
  EXPECT_EQ(release2.find("NEW.CNF"), nullptr);
  EXPECT_EQ(release3.find("NEW.CNF"), nullptr);
  EXPECT_EQ(release2.find("BRAXEL.CNF")->bytes(), load("2.3/BRAXEL.CNF"));
}

Bytes with_line(Bytes text, std::size_t line_number, const std::string& line) {
  std::size_t start = 0;
  for (std::size_t n = 1; n < line_number; ++n) {
    start = static_cast<std::size_t>(
                std::find(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), '\n') -
                text.begin()) +
            1;
  }
  const auto end = std::find(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), '\r');
  text.erase(text.begin() + static_cast<std::ptrdiff_t>(start), end);
  text.insert(text.begin() + static_cast<std::ptrdiff_t>(start), line.begin(), line.end());
  return text;
}

TEST(FileCheck, AnInvalidEntryAsACompilerTellsAnError) {
  MemoryFolder folder;
  folder.put("BRAXEL.CNF", load("2.3/BRAXEL.CNF"));
  folder.put("BRAXEL.XLT", with_line(load("2.3/BRAXEL.XLT"), 17, "  l6 \"x\""));
  const std::string text = check_text(folder);
  EXPECT_NE(text.find("BRAXEL.XLT: 1417 bytes: 16 entries, from lines 1 to 16, then one that is "
                      "not a number\n"
                      "BRAXEL.XLT:17:3: 'l6' is not a number\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("key 1: Runtime error 106 at 0003:0001. (status 106)\n"), std::string::npos);
  EXPECT_NE(text.find("\ndoes not convert: key 1 ends with Runtime error 106 at 0003:0001. "
                      "(status 106)\n"),
            std::string::npos);
}

TEST(FileCheck, NoOldFileOrOneOfNeitherSize) {
  MemoryFolder none;
  const std::string missing = check_text(none);
  EXPECT_EQ(missing.substr(0, missing.find('\n')), "BRAXEL.CNF: missing");
  EXPECT_NE(missing.find("key 1: Runtime error 002 at 0001:000C. (status 2)\n"), std::string::npos);
  EXPECT_TRUE(missing.ends_with("\ndoes not convert: no BRAXEL.CNF to read\n"));

  MemoryFolder odd;
  odd.put("BRAXEL.CNF", Bytes(1500, 0));
  const std::string text = check_text(odd);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "BRAXEL.CNF: 1500 bytes: key 1 reads a whole record, key 2 does not, and it matches "
            "neither release");
  EXPECT_TRUE(text.ends_with("\ndoes not convert: BRAXEL.CNF matches neither release\n"));
}

TEST(FileCheck, AShortTable) {
  MemoryFolder folder;
  folder.put("BRAXEL.CNF", load("2.3/BRAXEL.CNF"));
  folder.put("BRAXEL.XLT", Bytes{'7', '\r', '\n', '\r', '\n', '$', '4', '1', '\r', '\n'});
  EXPECT_NE(check_text(folder).find("BRAXEL.XLT: 10 bytes: 2 entries, from lines 1 to 3; fewer "
                                    "than 256 numbers: the other 254 entries are 0\n"),
            std::string::npos);
}

// What the run never reads of a table: the text behind an end-of-file
// mark (Ctrl+Z) that ends it early, and the lines behind the 256th entry.
TEST(FileCheck, TextTheRunNeverReads) {
  struct Case {
    std::string table;
    const char* lines;
  };
  std::string long_table;
  for (int n = 0; n < 256; ++n) {
    long_table += std::to_string(n) + "\r\n";
  }
  for (const Case& c : {
           Case{"1\r\n2\r\n\x1a"
                "bad bad\r\n",
                "BRAXEL.XLT: 16 bytes: 2 entries, from lines 1 to 2; fewer than 256 numbers: the "
                "other 254 entries are 0\n"
                "BRAXEL.XLT:3:1: the end-of-file mark: the 9 bytes behind it are ignored\n"
                "NEW.CNF: absent: the run creates it\n"},
           // 10 numbers of one digit, 90 of two, 156 of three, each with CR LF.
           Case{long_table + "junk\r\n",
                "BRAXEL.XLT: 1176 bytes: 256 entries, from lines 1 to 256\n"
                "BRAXEL.XLT:257: never read from here on: the 256th entry is on line 256\n"
                "NEW.CNF: absent: the run creates it\n"},
       }) {
    MemoryFolder folder;
    folder.put("BRAXEL.CNF", load("2.3/BRAXEL.CNF"));
    folder.put("braxel.xlt", Bytes(c.table.begin(), c.table.end()));
    const std::string text = check_text(folder);
    EXPECT_NE(text.find(c.lines), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\nconverts with key 1\n")) << text;
  }
}

// The page's own line above cnfcheck's, for each kind of choice, and
// what to do after a run that ended otherwise than "Done.".
struct Words {
  const char* name;
  std::vector<std::pair<std::string, Bytes>> files;
  std::string summary;
};

Bytes text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(FileCheck, TheSummaryInPlainWords) {
  const Bytes bad_table = with_line(load("2.3/BRAXEL.XLT"), 133, "13O");
  for (const Words& c : std::vector<Words>{
           {"release 2",
            {{"BRAXEL.CNF", load("2.3/BRAXEL.CNF")}, {"BRAXEL.XLT", load("2.3/BRAXEL.XLT")}},
            "A release 2.3 record with its table: press 1"},
           {"release 3", {{"BRAXEL.CNF", load("3.1/BRAXEL.CNF")}}, "A release 3.1 record: press 2"},
           {"no table",
            {{"BRAXEL.CNF", load("2.3/BRAXEL.CNF")}},
            "A release 2.3 record, but its table BRAXEL.XLT was not chosen with it: choose "
            "BRAXEL.CNF and BRAXEL.XLT together (both at once, or drop both on the page)."},
           {"bad table",
            {{"BRAXEL.CNF", load("2.3/BRAXEL.CNF")}, {"BRAXEL.XLT", bad_table}},
            "A release 2.3 record, but line 133 of its table BRAXEL.XLT is not a number: "
            "correct the table first."},
           {"already",
            {{"BRAXEL.CNF", load("2.3/expected-NEW.CNF")}},
            "Already a release 3.1a record: nothing to convert. Keep this BRAXEL.CNF as it is."},
           {"no record",
            {{"BRAXEL.XLT", load("2.3/BRAXEL.XLT")}},
            "No BRAXEL.CNF among the chosen files: choose BRAXEL.CNF and BRAXEL.XLT together "
            "(both at once, or drop both on the page)."},
           {"odd size",
            {{"BRAXEL.CNF", Bytes(1500, 0)}},
            "BRAXEL.CNF is 1500 bytes, neither a release 2.x record (1368 bytes) nor a 3.x one "
            "(2048 bytes): it is damaged or no BRAXEL record. Take it from a backup."},
       }) {
    MemoryFolder folder;
    for (const auto& [name, bytes] : c.files) {
      folder.put(name, bytes);
    }
    EXPECT_EQ(summary(check_files(folder)), c.summary) << c.name;
  }
  // A version text that reads as no release: the range of the key.
  Bytes odd_version = load("2.3/BRAXEL.CNF");
  odd_version[1363] = 2;
  odd_version[1364] = '?';
  MemoryFolder folder;
  folder.put("BRAXEL.CNF", odd_version);
  folder.put("BRAXEL.XLT", load("2.3/BRAXEL.XLT"));
  EXPECT_EQ(summary(check_files(folder)), "A release 2.0 to 2.3 record with its table: press 1");
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line + "\n";
  }
  return out;
}

// What the new record keeps and drops, before the key: in plain words,
// then the account's lines as cnfcheck --diff prints them behind the key.
TEST(FileCheck, WhatTheNewRecordKeepsAndDrops) {
  struct Case {
    Words words;
    const std::vector<std::string>& lines;
  };
  for (const Case& c : std::vector<Case>{
           {{"release 2",
             {{"BRAXEL.CNF", load("2.3/BRAXEL.CNF")}, {"BRAXEL.XLT", load("2.3/BRAXEL.XLT")}},
             "The new record keeps 1060 bytes of the old one and its version \"2.3\", takes its "
             "input table from BRAXEL.XLT, and drops 303 bytes of the old one (302 of them not "
             "zero)."},
            testing::kSample23Changes},
           // A table chosen with it, which key 2 does not read.
           {{"release 3",
             {{"braxel.cnf", load("3.1/BRAXEL.CNF")}, {"BRAXEL.XLT", load("2.3/BRAXEL.XLT")}},
             "The new record keeps 1729 bytes of the old one (its input table among them) and its "
             "version \"3.1\", and drops 314 bytes of the old one (313 of them not zero)."},
            testing::kSample31Changes},
       }) {
    MemoryFolder folder;
    for (const auto& [name, bytes] : c.words.files) {
      folder.put(name, bytes);
    }
    const check::FolderReport report = check_files(folder);
    EXPECT_EQ(changes_summary(report), c.words.summary) << c.words.name;
    EXPECT_EQ(changes_text(report), joined(c.lines)) << c.words.name;
  }
}

// The old record's own bytes in the words: a version text in code page
// 437, an empty one, and dropped bytes that are all zero.
TEST(FileCheck, WhatTheNewRecordKeepsOfOddRecords) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // offset, byte
    std::string summary;
    std::string line;  // a line of the account
  };
  std::vector<std::pair<std::size_t, std::uint8_t>> zeroes;
  for (std::size_t offset = 1060; offset <= 1362; ++offset) {
    zeroes.emplace_back(offset, 0);
  }
  for (const Case& c : std::vector<Case>{
           {"code page 437",
            {{1363, 3}, {1364, '2'}, {1365, '.'}, {1366, 0x9E}},
            "The new record keeps 1060 bytes of the old one and its version \"2.\u20a7\", takes "
            "its input table from BRAXEL.XLT, and drops 303 bytes of the old one (302 of them "
            "not zero).",
            "version: old bytes 1363-1367 \"2.\u20a7\" (length 3) to new bytes 3067-3071 "
            "\"2.\u20a7\" (length 3); 1 byte behind the text not carried (1 not zero)"},
           {"empty version",
            {{1363, 0}},
            "The new record keeps 1060 bytes of the old one and its version text, which is "
            "empty, takes its input table from BRAXEL.XLT, and drops 303 bytes of the old one "
            "(302 of them not zero).",
            "version: old bytes 1363-1367 \"\" (length 0) to new bytes 3067-3071 \"\" (length "
            "0); 4 bytes behind the text not carried (4 not zero)"},
           {"dropped zeroes", zeroes,
            "The new record keeps 1060 bytes of the old one and its version \"2.3\", takes its "
            "input table from BRAXEL.XLT, and drops 303 bytes of the old one (all of them "
            "zero).",
            "dropped: old bytes 1060-1362 (303 bytes, 0 not zero)"},
       }) {
    Bytes record = load("2.3/BRAXEL.CNF");
    for (const auto& [offset, byte] : c.bytes) {
      record.at(offset) = byte;
    }
    MemoryFolder folder;
    folder.put("BRAXEL.CNF", record);
    folder.put("BRAXEL.XLT", load("2.3/BRAXEL.XLT"));
    const check::FolderReport report = check_files(folder);
    EXPECT_EQ(changes_summary(report), c.summary) << c.name;
    EXPECT_NE(changes_text(report).find(c.line + "\n"), std::string::npos) << c.name << "\n"
                                                                           << changes_text(report);
  }
}

// Nothing where the files do not convert, nor for a record converted
// already.
TEST(FileCheck, NoAccountWithoutAConversion) {
  const Bytes bad_table = with_line(load("2.3/BRAXEL.XLT"), 133, "13O");
  for (const Words& c : std::vector<Words>{
           {"no table", {{"BRAXEL.CNF", load("2.3/BRAXEL.CNF")}}, ""},
           {"bad table", {{"BRAXEL.CNF", load("2.3/BRAXEL.CNF")}, {"BRAXEL.XLT", bad_table}}, ""},
           {"already",
            {{"BRAXEL.CNF", load("2.3/expected-NEW.CNF")}, {"BRAXEL.XLT", load("2.3/BRAXEL.XLT")}},
            ""},
           {"no record", {{"BRAXEL.XLT", load("2.3/BRAXEL.XLT")}}, ""},
           {"odd size", {{"BRAXEL.CNF", Bytes(1500, 0)}}, ""},
           {"short", {{"BRAXEL.CNF", Bytes(100, 0)}}, ""},
       }) {
    MemoryFolder folder;
    for (const auto& [name, bytes] : c.files) {
      folder.put(name, bytes);
    }
    const check::FolderReport report = check_files(folder);
    EXPECT_EQ(changes_summary(report), "") << c.name;
    EXPECT_EQ(changes_text(report), "") << c.name;
  }
}

TEST(FileCheck, TheChosenFilesNotUsed) {
  MemoryFolder folder;
  folder.put("braxel.cnf", load("3.1/BRAXEL.CNF"));
  folder.put("BRAXEL.CNF", load("3.1/BRAXEL.CNF"));
  folder.put("BRAXEL.XLT", load("2.3/BRAXEL.XLT"));
  folder.put("new.cnf", Bytes(10, 1));
  folder.put("BRAXEL.CNF.2", load("2.3/BRAXEL.CNF"));
  folder.put("notes.txt", text_bytes("x"));
  EXPECT_EQ(unused_files(folder, check_files(folder), {"braxel.cnf"}),
            "braxel.cnf: not used: BRAXEL.CNF was chosen too, and is the one used\n"
            "BRAXEL.XLT: not used: a release 3.0 to 3.1 record needs no table (key 2 does not "
            "read it)\n"
            "new.cnf: not used: the run makes NEW.CNF anew, and the page keeps it apart\n"
            "BRAXEL.CNF.2: not used: the run reads only BRAXEL.CNF and BRAXEL.XLT\n"
            "notes.txt: not used: the run reads only BRAXEL.CNF and BRAXEL.XLT\n");
  MemoryFolder release2;
  release2.put("BRAXEL.CNF", load("2.3/BRAXEL.CNF"));
  release2.put("BRAXEL.XLT", load("2.3/BRAXEL.XLT"));
  EXPECT_EQ(unused_files(release2, check_files(release2), {}), "");
}

TEST(FileCheck, WhatToDoAfterTheRun) {
  MemoryFolder release2;
  release2.put("BRAXEL.CNF", load("2.3/BRAXEL.CNF"));
  release2.put("BRAXEL.XLT", load("2.3/BRAXEL.XLT"));
  const check::FolderReport two = check_files(release2);
  EXPECT_EQ(after_run(two, 0, ""), "");
  EXPECT_EQ(after_run(two, 100, "Runtime error 100 at 0001:000E."),
            "Key 2 was the wrong key: this BRAXEL.CNF is a release 2.3 record. Start again and "
            "press 1.");
  EXPECT_EQ(after_run(two, 255, ""), "The run was interrupted: start again to convert.");

  MemoryFolder no_table;
  no_table.put("BRAXEL.CNF", load("2.3/BRAXEL.CNF"));
  EXPECT_EQ(after_run(check_files(no_table), 1, ""),
            "BRAXEL.XLT was not chosen with BRAXEL.CNF: start again and choose BRAXEL.CNF and "
            "BRAXEL.XLT together (both at once, or drop both on the page).");
  MemoryFolder release3;
  release3.put("BRAXEL.CNF", load("3.1/BRAXEL.CNF"));
  EXPECT_EQ(after_run(check_files(release3), 1, ""),
            "This is a release 3.0 to 3.1 record: start again and press 2, which needs no "
            "table.");

  MemoryFolder bad;
  bad.put("BRAXEL.CNF", load("2.3/BRAXEL.CNF"));
  bad.put("BRAXEL.XLT", with_line(load("2.3/BRAXEL.XLT"), 133, "13O"));
  EXPECT_EQ(after_run(check_files(bad), 106, "Runtime error 106 at 0003:0001."),
            "Line 133 of BRAXEL.XLT holds '13O', which is not a number. Correct that line (its "
            "first word must be a whole number, such as 65 or $41), or take the table again "
            "from the release 2.x installation; then start again.");

  MemoryFolder none;
  EXPECT_EQ(after_run(check_files(none), 2, "Runtime error 002 at 0001:000C."),
            "No BRAXEL.CNF was chosen: start again and choose BRAXEL.CNF and BRAXEL.XLT together "
            "(both at once, or drop both on the page).");
  MemoryFolder short_file;
  short_file.put("BRAXEL.CNF", Bytes(100, 0));
  EXPECT_EQ(after_run(check_files(short_file), 100, "Runtime error 100 at 0001:000E."),
            "BRAXEL.CNF is shorter than a whole record of the release that key converts: it is "
            "damaged, or of another release. Check its size (1368 bytes for key 1, 2048 bytes "
            "for key 2), or take it from a backup.");
}

}  // namespace
}  // namespace cnfconv::platform
