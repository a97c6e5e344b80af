// The built program on a real pseudo-terminal: the screen, the keys, the
// files left on disk, standard output, the exit status and the terminal
// settings afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/sample_folder.h"

namespace cnfconv::e2e {
namespace {

using testing::kAbortLine;
using testing::kCreatingNew;
using testing::kCreatingOutputTable;
using testing::kMovingTable;
using testing::kMovingVersion;
using testing::kOpeningCnf;
using testing::kOpeningXlt;
using testing::kPrompt;

const std::string kMenu = menu_lines();

std::string converted_screen(char key, const std::string& version) {
  return converted_lines(key, version);
}

// Types each chunk in turn, with a pause behind it.
void type_chunks(PtySession& run, const std::vector<std::string>& chunks,
                 std::chrono::milliseconds pause) {
  for (const std::string& chunk : chunks) {
    run.type(chunk);
    std::this_thread::sleep_for(pause);
  }
}

TEST(EndToEnd, ConvertsTheSamples) {
  struct Case {
    std::string sample;
    char choice;
  };
  for (const Case& c : {Case{"2.3", '1'}, Case{"3.1", '2'}}) {
    SCOPED_TRACE(c.sample);
    ScratchFolder folder;
    copy_sample(folder, c.sample);
    const std::string old_file = folder.read("BRAXEL.CNF");
    PtySession run(in_folder(folder));
    ASSERT_TRUE(run.wait_for_screen(kPrompt));
    run.type(std::string(1, c.choice));
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(run.screen().starts_with("\x1b[22;25m" + testing::kBanner));
    EXPECT_EQ(plain_lines(run.screen()), converted_screen(c.choice, c.sample));
    EXPECT_EQ(run.standard_output(), "");
    EXPECT_TRUE(run.terminal_restored());
    EXPECT_EQ(folder.read("NEW.CNF"), expected_new(c.sample));
    EXPECT_EQ(folder.read("BRAXEL.CNF"), old_file);
  }
}

TEST(EndToEnd, MenuKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    const char* sample;
    char choice;  // 0 for a quit
    // Behind each chunk: by default longer than the wait for the rest of an
    // escape sequence.
    std::chrono::milliseconds pause = 250ms;
    SpawnOptions::Job job = SpawnOptions::Job::kNone;
  };
  // A digit no release has.
  const std::string other(1, testing::kNotAMenuKey);
  const Case cases[] = {
      {"q", {"q"}, "2.3", 0},
      {"PgDn", {"\x1b[6~"}, "2.3", 0},
      {"Alt+F10", {"\x1b[21;3~"}, "2.3", 0},
      {"Alt+N", {"\x1bn"}, "2.3", '1'},
      {"Alt+M", {"\x1bm"}, "3.1", '2'},
      {"ignored keys, then 2",
       {"\x1bOP", "\x1b[A", other, "\r", " ", "\x1b", "\x1b[99~", "x", "\x1a", "\x1b ", "\x1b\x7f",
        "2"},
       "3.1",
       '2'},
      {"typed ahead", {"x" + other + "q"}, "2.3", 0},
      // The wait for the rest of a sequence has an end: a lone Esc is a key
      // of its own, and a 2 a third of a second later another.  It is long
      // enough for the parts of one key that come apart, as over a slow
      // link: Home as ESC [, then 1 ~.
      {"Esc, then 2 a third of a second later", {"\x1b", "2"}, "3.1", '2', 333ms},
      {"Home in two parts 30 ms apart, then q", {"\x1b[", "1~", "q"}, "2.3", 0, 30ms},
      // The flow control and suspend keys are ordinary keys at the menu,
      // also where the terminal's suspend key would stop a job.
      {"Ctrl+S, then 2", {"\x13", "2"}, "3.1", '2'},
      {"Ctrl+Z in a job, then 2", {"\x1a", "2"}, "3.1", '2', 250ms, SpawnOptions::Job::kForeground},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    copy_sample(folder, c.sample);
    PtySession run(in_folder(folder, [&c](SpawnOptions& o) { o.job = c.job; }));
    ASSERT_TRUE(run.wait_for_screen(kPrompt));
    type_chunks(run, c.keys, c.pause);
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(plain_lines(run.screen()),
              c.choice == 0 ? kMenu : converted_screen(c.choice, c.sample));
    EXPECT_EQ(folder.exists("NEW.CNF"), c.choice != 0);
    EXPECT_EQ(run.standard_output(), "");
    EXPECT_TRUE(run.terminal_restored());
  }
}

TEST(EndToEnd, BreakAtTheMenu) {
  struct Case {
    const char* name;
    std::function<void(PtySession&)> send;
  };
  const Case cases[] = {
      {"interrupt key", [](PtySession& run) { run.type("\x03"); }},
      {"quit key", [](PtySession& run) { run.type("\x1c"); }},
      {"SIGTERM", [](PtySession& run) { run.send_signal(SIGTERM); }},
      {"SIGHUP", [](PtySession& run) { run.send_signal(SIGHUP); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    copy_sample(folder, "2.3");
    PtySession run(in_folder(folder));
    ASSERT_TRUE(run.wait_for_screen(kPrompt));
    c.send(run);
    EXPECT_EQ(run.wait_exit(), 255);
    EXPECT_EQ(plain_lines(run.screen()), kMenu + "^C\n");
    EXPECT_EQ(run.standard_output(), "");
    EXPECT_TRUE(run.terminal_restored());
    EXPECT_FALSE(folder.exists("NEW.CNF"));
  }
}

// Whether the tests can take away a right: root passes every permission
// check, so those runs drop to nobody.
SpawnOptions unprivileged(const ScratchFolder& folder) {
  return in_folder(folder, [](SpawnOptions& o) { o.drop_privileges = true; });
}

TEST(EndToEnd, Failures) {
  enum class NewFile { kAbsent, kEmpty, kPartial, kKept };
  struct Case {
    const char* name;
    const char* sample;
    std::function<void(const ScratchFolder&)> arrange;
    std::function<SpawnOptions(const ScratchFolder&)> options;
    char choice;
    int status;
    std::string report;      // standard output
    std::string last_lines;  // the end of the screen
    NewFile new_file;
  };
  const auto plain = [](const ScratchFolder& f) { return in_folder(f); };
  const auto nothing = [](const ScratchFolder&) {};
  const Case cases[] = {
      {"BRAXEL.CNF missing", "3.1",
       [](const ScratchFolder& f) { std::filesystem::remove(f.path() / "BRAXEL.CNF"); }, plain, '2',
       2, "Runtime error 002 at 0001:000C.\r\n", "\n\n" + kOpeningCnf + "\n", NewFile::kAbsent},
      {"BRAXEL.CNF a folder", "3.1",
       [](const ScratchFolder& f) {
         std::filesystem::remove(f.path() / "BRAXEL.CNF");
         std::filesystem::create_directory(f.path() / "BRAXEL.CNF");
       },
       plain, '2', 5, "Runtime error 005 at 0001:000C.\r\n", "\n\n" + kOpeningCnf + "\n",
       NewFile::kAbsent},
      {"BRAXEL.CNF unreadable", "3.1",
       [](const ScratchFolder& f) { ::chmod((f.path() / "BRAXEL.CNF").c_str(), 0); }, unprivileged,
       '2', 5, "Runtime error 005 at 0001:000C.\r\n", "\n\n" + kOpeningCnf + "\n",
       NewFile::kAbsent},
      {"NEW.CNF a folder, choice 2", "3.1",
       [](const ScratchFolder& f) { std::filesystem::create_directory(f.path() / "NEW.CNF"); },
       plain, '2', 5, "Runtime error 005 at 0001:000E.\r\n",
       kOpeningCnf + "\n" + kCreatingNew + "\n", NewFile::kKept},
      {"NEW.CNF a folder, choice 1", "2.3",
       [](const ScratchFolder& f) { std::filesystem::create_directory(f.path() / "NEW.CNF"); },
       plain, '1', 5, "Runtime error 005 at 0001:000D.\r\n",
       kOpeningCnf + "\n" + kCreatingNew + "\n", NewFile::kKept},
      {"NEW.CNF read-only", "3.1",
       [](const ScratchFolder& f) {
         f.write("NEW.CNF", "precious");
         ::chmod((f.path() / "NEW.CNF").c_str(), 0444);
       },
       unprivileged, '2', 5, "Runtime error 005 at 0001:000E.\r\n",
       kOpeningCnf + "\n" + kCreatingNew + "\n", NewFile::kKept},
      {"BRAXEL.CNF one byte short", "3.1",
       [](const ScratchFolder& f) { std::filesystem::resize_file(f.path() / "BRAXEL.CNF", 2047); },
       plain, '2', 100, "Runtime error 100 at 0001:000E.\r\n",
       kOpeningCnf + "\n" + kCreatingNew + "\n", NewFile::kEmpty},
      {"BRAXEL.XLT missing", "2.3",
       [](const ScratchFolder& f) { std::filesystem::remove(f.path() / "BRAXEL.XLT"); }, plain, '1',
       1, "", kOpeningXlt + "\n\n" + kAbortLine + "\n", NewFile::kEmpty},
      {"BRAXEL.XLT invalid number", "2.3",
       [](const ScratchFolder& f) { f.write("BRAXEL.XLT", "1\r\n65A\r\n"); }, plain, '1', 106,
       "Runtime error 106 at 0003:0001.\r\n", kMovingVersion + "2.3\n" + kMovingTable + "\n",
       NewFile::kEmpty},
      {"full disk at the write", "3.1", nothing,
       [](const ScratchFolder& f) {
         return in_folder(f, [](SpawnOptions& o) { o.file_size_limit = 1000; });
       },
       '2', 101, "Runtime error 101 at 0001:0014.\r\n",
       kMovingVersion + "3.1\n" + kCreatingOutputTable + "\n", NewFile::kPartial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    copy_sample(folder, c.sample);
    c.arrange(folder);
    const std::string old_file = folder.read("BRAXEL.CNF");
    const std::string old_new = folder.read("NEW.CNF");
    PtySession run(c.options(folder));
    ASSERT_TRUE(run.wait_for_screen(kPrompt));
    run.type(std::string(1, c.choice));
    EXPECT_EQ(run.wait_exit(), c.status);
    EXPECT_EQ(run.standard_output(), c.report);
    EXPECT_TRUE(plain_lines(run.screen()).ends_with(c.last_lines)) << run.screen();
    EXPECT_TRUE(run.terminal_restored());
    EXPECT_EQ(folder.read("BRAXEL.CNF"), old_file);
    switch (c.new_file) {
      case NewFile::kAbsent:
        EXPECT_FALSE(folder.exists("NEW.CNF"));
        break;
      case NewFile::kEmpty:
        EXPECT_TRUE(folder.exists("NEW.CNF"));
        EXPECT_EQ(folder.read("NEW.CNF"), "");
        break;
      case NewFile::kPartial:
        EXPECT_EQ(folder.read("NEW.CNF"), expected_new(c.sample).substr(0, 1000));
        break;
      case NewFile::kKept:
        EXPECT_EQ(folder.read("NEW.CNF"), old_new);
        break;
    }
  }
}

TEST(EndToEnd, ReadOnlyOldFileConverts) {
  ScratchFolder folder;
  copy_sample(folder, "3.1");
  ::chmod((folder.path() / "BRAXEL.CNF").c_str(), 0444);
  PtySession run(unprivileged(folder));
  ASSERT_TRUE(run.wait_for_screen(kPrompt));
  run.type("2");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(folder.read("NEW.CNF"), expected_new("3.1"));
}

// The version text comes from the old file: whatever it holds is shown as
// characters, never passed to the terminal as a control sequence.
TEST(EndToEnd, VersionTextIsShownAsCharacters) {
  struct Case {
    std::string version;  // the four bytes behind the length byte
    const char* lang;
    std::string shown;
  };
  const Case cases[] = {
      {"\x1b[2J", "C.UTF-8", "\u2190[2J"},
      {"\x1b[2J", "C", "?[2J"},
      {std::string("\x82\x01\x00\x9b", 4), "C.UTF-8", "\u00e9\u263a \u00a2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    ScratchFolder folder;
    std::string old_file(2048, 'x');
    old_file.replace(2043, 5, std::string(1, '\x04') + c.version);
    folder.write("BRAXEL.CNF", old_file);
    PtySession run(in_folder(folder, [&](SpawnOptions& o) { o.lang = c.lang; }));
    ASSERT_TRUE(run.wait_for_screen(kPrompt));
    run.type("2");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_NE(run.screen().find(kMovingVersion + c.shown + "\r\n"), std::string::npos)
        << run.screen();
  }
}

TEST(EndToEnd, DumbTerminalGetsNoColourSequence) {
  ScratchFolder folder;
  copy_sample(folder, "2.3");
  PtySession run(in_folder(folder, [](SpawnOptions& o) { o.term = "dumb"; }));
  ASSERT_TRUE(run.wait_for_screen(kPrompt));
  run.type("q");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(run.screen().find('\x1b'), std::string::npos);
  EXPECT_EQ(plain_lines(run.screen()), kMenu);
}

TEST(EndToEnd, PipedKeys) {
  struct Case {
    const char* name;
    SpawnOptions::Keys keys;
    std::string input;
    int status;
    std::string screen;
  };
  using Keys = SpawnOptions::Keys;
  const Case cases[] = {
      {"with a terminal", Keys::kPipe, "x2", 0, converted_screen('2', "3.1")},
      {"without a terminal", Keys::kNoTerminal, "2", 0, converted_screen('2', "3.1")},
      {"quit", Keys::kNoTerminal, "q", 0, kMenu},
      {"end of input at the menu", Keys::kNoTerminal, "x", 255, kMenu + "^C\n"},
      {"no input", Keys::kPipe, "", 255, kMenu + "^C\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    copy_sample(folder, "3.1");
    PtySession run(in_folder(folder, [&](SpawnOptions& o) {
      o.keys = c.keys;
      o.piped_keys = c.input;
    }));
    EXPECT_EQ(run.wait_exit(), c.status);
    // With keys from a pipe the screen is standard error, here the terminal
    // in the modes it was found in: its output processing makes each LF a
    // CR LF.
    std::string screen = run.screen();
    for (std::size_t at = 0; (at = screen.find("\r\r\n", at)) != std::string::npos;) {
      screen.erase(at, 1);
    }
    EXPECT_EQ(plain_lines(screen), c.screen);
    EXPECT_EQ(run.standard_output(), "");
    EXPECT_TRUE(run.terminal_restored());
    if (c.keys == Keys::kNoTerminal) {
      EXPECT_EQ(run.screen().find('\x1b'), std::string::npos);  // standard error is no terminal
    }
  }
}

}  // namespace
}  // namespace cnfconv::e2e
