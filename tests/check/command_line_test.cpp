// cnfcheck's command line as GNU tools have theirs, its exit statuses and
// its output forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/report_fields.h"
#include "run_program.h"
#include "scratch.h"
#include "support/expected_run.h"
#include "support/json_fields_check.h"
#include "support/sample_changes.h"

namespace cnfconv::check::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kCheck = CNFCHECK_PROGRAM;

Ran check(std::vector<std::string> args, const fs::path& folder = ".") {
  args.insert(args.begin(), kCheck);
  RunSettings settings;
  settings.folder = folder;
  return run_program(args, settings);
}

// One folder that converts (release 2.3 sample) and one that does not.
class TwoFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(good_.folder());
    good_.sample("2.3");
    fs::create_directory(bad_.folder());
    bad_.sample("2.3");
    bad_.write("BRAXEL.XLT", "1\r\n2\r\nthree\r\n");
  }
  Scratch scratch_;
  Layout good_{scratch_.path() / "good"};
  Layout bad_{scratch_.path() / "bad"};
};

TEST(CommandLine, HelpAndVersion) {
  const Ran help = check({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: cnfcheck [OPTION]... [FOLDER]...\n")) << help.out;
  EXPECT_NE(help.out.find("      --json "), std::string::npos);
  EXPECT_NE(help.out.find("  -q, --quiet "), std::string::npos);
  EXPECT_NE(help.out.find("      --diff "), std::string::npos);
  // Its first sentence names a key of each release, filled to 76 columns:
  // no line longer, and none that could have taken the next line's first
  // word.
  const std::string sentence = help.out.substr(help.out.find('\n') + 1);
  std::vector<std::string> lines;
  std::istringstream in(sentence.substr(0, sentence.find("\n\n")));
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  ASSERT_FALSE(lines.empty()) << help.out;
  std::string words;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 76U) << lines[i];
    if (i + 1 < lines.size()) {
      const std::size_t word = std::min(lines[i + 1].find(' '), lines[i + 1].size());
      EXPECT_GT(lines[i].size() + 1 + word, 76U) << lines[i];
    }
    words += (i == 0 ? "" : " ") + lines[i];
  }
  EXPECT_TRUE(words.starts_with("Tell what cnfconv would do in each FOLDER")) << words;
  for (const cnfconv::testing::Release& release : cnfconv::testing::kReleases) {
    EXPECT_NE(words.find(std::string("with key ") + release.key), std::string::npos) << words;
  }
  EXPECT_EQ(help.err, "");
  const Ran version = check({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("cnfcheck (cnfconv) " CNFCONV_VERSION "\n")) << version.out;
  EXPECT_EQ(check({"--vers", "--nonsense"}).out, version.out);
}

TEST(CommandLine, AWrongOptionIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "cnfcheck: unrecognized option '--frobnicate'\n"},
      // An argument echoed reaches no terminal as a control.
      {{"--\x1b]0;x\a"}, "cnfcheck: unrecognized option '--'$'\\033'']0;x'$'\\a'\n"},
      {{"-\x1b"}, "cnfcheck: invalid option -- $'\\033'\n"},
      {{".", "-x"}, "cnfcheck: invalid option -- 'x'\n"},
      {{"--json=1"}, "cnfcheck: option '--json' doesn't allow an argument\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Ran ran = check(c.args);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, std::string(c.message) + "Try 'cnfcheck --help' for more information.\n");
  }
}

// A write to standard output that does not go through is an error of its
// own, as the GNU tools report it, whatever was to be written.
TEST_F(TwoFolders, OutputThatCannotBeWrittenIsAnError) {
  for (const std::string options : {"--json", "", "--help", "--version"}) {
    SCOPED_TRACE(options);
    std::string command = kCheck;
    command.append(" ").append(options).append(" \"$0\" >/dev/full");
    const Ran ran = run_program({"/bin/sh", "-c", command, good_.folder().string()}, {});
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, "cnfcheck: write error: No space left on device\n");
  }
}

TEST_F(TwoFolders, StatusZeroOnlyWhenEveryFolderConverts) {
  EXPECT_EQ(check({good_.folder().string()}).status, 0);
  EXPECT_EQ(check({bad_.folder().string()}).status, 1);
  EXPECT_EQ(check({good_.folder().string(), bad_.folder().string()}).status, 1);
  EXPECT_EQ(check({}, good_.folder()).status, 0);
}

// As ls tells a name it cannot access: on standard error, with status 2,
// apart from the folders that do not convert.
TEST_F(TwoFolders, AFolderThatCannotBeLookedAtIsAnErrorOfItsOwn) {
  const Ran ran = check({good_.folder().string(), "no-such-folder", bad_.folder().string()});
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err, "cnfcheck: cannot access 'no-such-folder': No such file or directory\n");
  EXPECT_EQ(ran.out.find("no-such-folder"), std::string::npos) << ran.out;
  const Ran file = check({(good_ / "BRAXEL.CNF").string()});
  EXPECT_EQ(file.status, 2);
  EXPECT_TRUE(file.err.ends_with("/BRAXEL.CNF': Not a directory\n")) << file.err;
  const Ran empty = check({""});
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, "cnfcheck: cannot access '': No such file or directory\n");
  const Ran json = check({"--json", "no-such-folder"});
  EXPECT_EQ(json.status, 2);
  EXPECT_NE(json.out.find(R"("problem":"No such file or directory")"), std::string::npos)
      << json.out;
}

TEST_F(TwoFolders, OptionsAndFoldersInAnyOrder) {
  const std::string good = good_.folder().string();
  const std::string bad = bad_.folder().string();
  const Ran a = check({"--json", good, "-q", bad});
  const Ran b = check({good, bad, "--quiet", "--js"});
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.out, b.out);
  const Ran dashes = check({"--", good});
  EXPECT_EQ(dashes.status, 0);
}

TEST_F(TwoFolders, QuietNamesOnlyTheFoldersThatDoNotConvert) {
  const std::string good = good_.folder().string();
  const std::string bad = bad_.folder().string();
  const Ran quiet = check({"-q", good, bad});
  EXPECT_EQ(quiet.out.find(good + "/"), std::string::npos) << quiet.out;
  EXPECT_NE(quiet.out.find(bad + "/BRAXEL.XLT:3:1: 'three' is not a number\n"), std::string::npos)
      << quiet.out;
  EXPECT_TRUE(quiet.out.ends_with(bad + ": does not convert: key 1 ends with Runtime error 106 at "
                                        "0003:0001. (status 106)\n"))
      << quiet.out;
  EXPECT_EQ(check({"-q", good}).out, "");
}

TEST_F(TwoFolders, PlainLinesBeginWithTheFileOrFolderTheyAreAbout) {
  const Ran named = check({bad_.folder().string()});
  const Ran here = check({}, bad_.folder());
  for (const Ran* ran : {&named, &here}) {
    const std::string prefix = ran == &named ? bad_.folder().string() : "";
    const std::string files = prefix.empty() ? "" : prefix + "/";
    const std::string lead = prefix.empty() ? "" : prefix + ": ";
    SCOPED_TRACE(ran->out);
    EXPECT_TRUE(ran->out.starts_with(
        files + "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1\n"));
    EXPECT_NE(ran->out.find(files + "BRAXEL.XLT:3:1: 'three' is not a number\n"),
              std::string::npos);
    EXPECT_NE(ran->out.find(files + "NEW.CNF: absent: the run creates it\n"), std::string::npos);
    EXPECT_NE(ran->out.find(lead + "key 1: Runtime error 106 at 0003:0001. (status 106)\n"),
              std::string::npos);
    EXPECT_NE(ran->out.find(lead + "key 2: Runtime error 100 at 0001:000E. (status 100)\n"),
              std::string::npos);
  }
}

// -r finds the folders cnfupgrade -r finds: each at or below the named
// one that holds a record (or its lower-case name), by their names' bytes.
TEST(CommandLine, RecursiveWalksAsCnfupgradeDoes) {
  Scratch scratch;
  const fs::path tree = scratch.path() / "tree";
  for (const char* name : {"b/c", "a", "d", "e"}) {
    fs::create_directories(tree / name);
  }
  Layout(tree / "a").sample("2.3");
  Layout(tree / "b" / "c").sample("3.1");
  Layout(tree / "e").write("braxel.cnf", "x");
  const Ran ran = check({"-r", "--json", "--", tree.string()});
  EXPECT_EQ(ran.status, 1) << ran.err;
  std::vector<std::string> folders;
  std::istringstream in(ran.out);
  for (std::string line; std::getline(in, line);) {
    folders.push_back(json::parse(line)["folder"].get<std::string>());
  }
  EXPECT_EQ(folders, (std::vector<std::string>{(tree / "a").string(), (tree / "b" / "c").string(),
                                               (tree / "e").string()}));
}

// A record converted already: that comes first, and a key that would run
// to its end says it would only convert the record again.
TEST(CommandLine, ARecordConvertedAlreadyIsToldSoFirst) {
  Scratch scratch;
  const Layout folder(scratch.path() / "site");
  fs::create_directory(folder.folder());
  folder.write("BRAXEL.CNF",
               file_bytes(fs::path(CNFCONV_SAMPLES_DIR) / "3.1" / "expected-NEW.CNF"));
  const Ran ran = check({}, folder.folder());
  EXPECT_EQ(ran.status, 0) << ran.err;
  std::vector<std::string> lines;
  std::istringstream in(ran.out);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  // The keys' lines come last, one a release, in the menu's order.
  const std::size_t keys = cnfconv::testing::kReleases.size();
  ASSERT_GE(lines.size(), keys + 1) << ran.out;
  EXPECT_EQ(lines.front(), "already release 3.1a: nothing to convert");
  const std::vector<std::string> key_lines(lines.end() - static_cast<std::ptrdiff_t>(keys),
                                           lines.end());
  EXPECT_EQ(key_lines[0], "key 1: File BRAXEL.XLT was not found.  Aborted. (status 1)");
  EXPECT_EQ(key_lines[1],
            "key 2: completed (status 0); it would convert the release 3.1a record again, "
            "into no record to use");
}

// The version text as the screen shows each byte: its code page 437
// glyph, or for the bytes that act on the screen, an escape in the plain
// lines and the character itself in JSON.
TEST_F(TwoFolders, TheVersionShowsAsTheScreenShowsIt) {
  std::string record = old_record(1368);
  record.replace(1363, 5, "\x04\x01\x07\xE1z");
  good_.write("BRAXEL.CNF", record);
  const Ran plain = check({good_.folder().string()});
  EXPECT_NE(plain.out.find("/BRAXEL.CNF: key 1 reads the version \"\u263A\\a\u00DFz\"\n"),
            std::string::npos)
      << plain.out;
  const Ran ran = check({"--json", good_.folder().string()});
  json object = json::parse(ran.out, nullptr, false);
  ASSERT_FALSE(object.is_discarded()) << ran.out;
  EXPECT_EQ(object["braxel_cnf"]["version"]["1"], "\u263A\a\u00DFz");
}

// The fields cnfcheck(1) promises, in every object, whatever the folder.
TEST_F(TwoFolders, JsonLinesParseAndHoldTheDocumentedFields) {
  const Ran ran = check({"--json", good_.folder().string(), bad_.folder().string(), "missing"});
  std::vector<json> objects;
  std::size_t start = 0;
  for (std::size_t end = ran.out.find('\n'); end != std::string::npos;
       start = end + 1, end = ran.out.find('\n', start)) {
    const std::string line = ran.out.substr(start, end - start);
    const json object = json::parse(line, nullptr, false);
    ASSERT_TRUE(object.is_object()) << line;
    EXPECT_EQ(cnfconv::testing::json_field_faults(line, kCheckFields, false),
              std::vector<std::string>{});
    objects.push_back(object);
  }
  EXPECT_EQ(start, ran.out.size());
  ASSERT_EQ(objects.size(), 3U);
  // The member names of an object, in order; none for anything else.
  const auto names = [](const json& value) {
    std::vector<std::string> out;
    if (value.is_object()) {
      for (const auto& [name, member] : value.items()) {
        out.push_back(name);
      }
    }
    return out;
  };
  using Names = std::vector<std::string>;
  for (const json& folder : objects) {
    EXPECT_EQ(names(folder),
              (Names{"braxel_cnf", "braxel_xlt", "converts", "folder", "folder_base64", "key",
                     "keys", "new_cnf", "problem", "reason"}));
  }
  // Not const: a member that is missing reads as null, as in the checks.
  json& good = objects[0];
  EXPECT_EQ(good["converts"], true);
  EXPECT_EQ(good["key"], "1");
  EXPECT_EQ(names(good["braxel_cnf"]),
            (Names{"kind", "link", "open_code", "release", "size", "version", "whole_record"}));
  EXPECT_EQ(names(good["braxel_xlt"]),
            (Names{"entries", "first_line", "invalid", "kind", "last_line", "link", "mark",
                   "open_code", "read", "read_error", "size", "unread_from_line"}));
  EXPECT_EQ(names(good["new_cnf"]),
            (Names{"code", "create", "kind", "link", "reason", "size", "target"}));
  Names keys;
  for (const cnfconv::testing::Release& release : cnfconv::testing::kReleases) {
    keys.emplace_back(1, release.key);
  }
  EXPECT_EQ(names(good["keys"]), keys);
  for (const std::string& key : keys) {
    EXPECT_EQ(names(good["keys"][key]),
              (Names{"depends_on", "end", "last_line", "new_cnf", "report", "status"}));
  }
  EXPECT_EQ(good["keys"]["1"]["last_line"], cnfconv::testing::kReminder);
  EXPECT_TRUE(good["keys"]["1"]["report"].is_null());
  EXPECT_EQ(good["braxel_cnf"]["version"]["1"], "2.3");

  json& bad = objects[1];
  EXPECT_EQ(bad["converts"], false);
  EXPECT_EQ(bad["braxel_xlt"]["invalid"]["line"], 3);
  EXPECT_EQ(bad["braxel_xlt"]["invalid"]["column"], 1);
  EXPECT_EQ(bad["braxel_xlt"]["invalid"]["token"], "three");
  EXPECT_EQ(bad["keys"]["1"]["report"], "Runtime error 106 at 0003:0001.");
  EXPECT_EQ(bad["keys"]["1"]["status"], 106);
  EXPECT_EQ(bad["keys"]["1"]["last_line"], cnfconv::testing::kMovingTable);

  json& missing = objects[2];
  EXPECT_EQ(missing["problem"], "No such file or directory");
  EXPECT_TRUE(missing["keys"].is_null());
}

using cnfconv::testing::kSample23Changes;
using cnfconv::testing::kSample31Changes;

std::vector<std::string> with_first(const std::string& first, std::vector<std::string> rest) {
  rest.insert(rest.begin(), first);
  return rest;
}

// The lines of the output that begin with `lead`, without it.
std::vector<std::string> lines_behind(const std::string& out, const std::string& lead) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = out.find('\n'); end != std::string::npos;
       start = end + 1, end = out.find('\n', start)) {
    const std::string line = out.substr(start, end - start);
    if (line.starts_with(lead)) {
      lines.push_back(line.substr(lead.size()));
    }
  }
  return lines;
}

// The JSON lines of a run with --diff, each with the fields of the table.
std::vector<json> json_lines(const std::string& out) {
  std::vector<json> objects;
  std::size_t start = 0;
  for (std::size_t end = out.find('\n'); end != std::string::npos;
       start = end + 1, end = out.find('\n', start)) {
    const std::string line = out.substr(start, end - start);
    EXPECT_EQ(cnfconv::testing::json_field_faults(line, kCheckFields, true),
              std::vector<std::string>{});
    objects.push_back(json::parse(line, nullptr, false));
  }
  return objects;
}

class Accounts : public TwoFolders {
 protected:
  void SetUp() override {
    TwoFolders::SetUp();
    fs::create_directory(three_.folder());
    three_.sample("3.1");
  }
  Layout three_{scratch_.path() / "three"};
};

// With --diff, the account of the key a folder converts with stands behind
// its key lines, before the last line; a folder that does not convert has
// none, and without --diff no folder has one.
TEST_F(Accounts, DiffTellsWhatTheConversionChanges) {
  const std::string good = good_.folder().string();
  const std::string three = three_.folder().string();
  const std::string bad = bad_.folder().string();
  const Ran ran = check({"--diff", good, three, bad});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(lines_behind(ran.out, good + ": key 1: "),
            with_first("completed (status 0)", kSample23Changes));
  EXPECT_EQ(lines_behind(ran.out, three + ": key 2: "),
            with_first("completed (status 0)", kSample31Changes));
  EXPECT_EQ(lines_behind(ran.out, bad + ": key 1: "),
            std::vector<std::string>{"Runtime error 106 at 0003:0001. (status 106)"});
  EXPECT_NE(ran.out.find(kSample23Changes.back() + "\n" + good + ": converts with key 1\n"),
            std::string::npos)
      << ran.out;
  const Ran here = check({"--diff"}, good_.folder());
  EXPECT_EQ(lines_behind(here.out, "key 1: "),
            with_first("completed (status 0)", kSample23Changes));
  const Ran plain = check({good, three, bad});
  EXPECT_EQ(plain.out.find("carried over"), std::string::npos) << plain.out;
  EXPECT_EQ(check({"--d", good}).out, check({"--diff", good}).out);
}

// In JSON the same account is "changes", each object with the line as
// its "text"; null for a folder that does not convert.
TEST_F(Accounts, DiffInJsonIsAListOfChanges) {
  const Ran ran = check({"--json", "--diff", good_.folder().string(), three_.folder().string(),
                         bad_.folder().string(), "missing"});
  const std::vector<json> objects = json_lines(ran.out);
  ASSERT_EQ(objects.size(), 4U) << ran.out;
  const std::vector<std::string>* const lines[] = {&kSample23Changes, &kSample31Changes};
  for (std::size_t i = 0; i < 2; ++i) {
    const json& changes = objects[i]["changes"];
    ASSERT_TRUE(changes.is_array()) << objects[i];
    std::vector<std::string> texts;
    for (const json& change : changes) {
      texts.push_back(change["text"]);
    }
    EXPECT_EQ(texts, *lines[i]);
  }
  const json& dropped = objects[0]["changes"].back();
  EXPECT_EQ(dropped["change"], "dropped");
  EXPECT_EQ(dropped["old_first"], 1060);
  EXPECT_EQ(dropped["old_last"], 1362);
  EXPECT_EQ(dropped["length"], 303);
  EXPECT_EQ(dropped["not_zero"], 302);
  EXPECT_TRUE(objects[2]["changes"].is_null());
  EXPECT_TRUE(objects[3]["changes"].is_null());
}

// A version text whose length byte says more than 4 is told as cut; a
// table that is the identity differs from it nowhere; old bytes of zeros
// are dropped as zeros.
TEST_F(Accounts, ACutVersionAnIdentityTableAndDroppedZeros) {
  std::string record = old_record(1368);
  record.replace(1060, 303, std::string(303, '\0'));
  record.replace(1363, 5,
                 "\x09"
                 "2.3a");
  good_.write("BRAXEL.CNF", record);
  std::string table;
  for (int i = 0; i < 256; ++i) {
    table += std::to_string(i) + "\r\n";
  }
  good_.write("BRAXEL.XLT", table);
  const std::vector<std::string> lines = lines_behind(
      check({"--diff", good_.folder().string()}).out, good_.folder().string() + ": key 1: ");
  ASSERT_EQ(lines.size(), 11U);
  EXPECT_EQ(lines[5],
            "input table: from BRAXEL.XLT to new bytes 1473-1728 (256 entries, 0 differ from the "
            "identity)");
  EXPECT_EQ(lines[9],
            "version: old bytes 1363-1367 \"2.3a\" (length 9) to new bytes 3067-3071 \"2.3a\" "
            "(length 4), cut to 4 characters");
  EXPECT_EQ(lines[10], "dropped: old bytes 1060-1362 (303 bytes, 0 not zero)");
}

}  // namespace
}  // namespace cnfconv::check::testing
