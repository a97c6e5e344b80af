// The built program in the states a Unix shell can start it in: standard
// descriptors closed, signals blocked or ignored, stopped and continued,
// in the background, without a controlling terminal, and with bytes on the
// keyboard that no key sent.  Each run must end as it should, never hang
// and give the terminal back as it found it.

#include <gtest/gtest.h>
#include <termios.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/sample_folder.h"

namespace cnfconv::e2e {
namespace {

using Keys = SpawnOptions::Keys;
using Job = SpawnOptions::Job;

const std::string& kPrompt = testing::kPrompt;

// A build under AddressSanitizer: its runtime takes the fault signals for
// its reports (they end such a run with SIGABRT), and needs descriptors of
// its own to start.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

const std::string kMenu = menu_lines();

const std::string kBroken = kMenu + "^C\n";

// The whole screen of a completed conversion of the release 3.1 sample.
const std::string kConverted = converted_lines('2', "3.1");

// A folder with a copy of the release 3.1 sample.
void copy_sample(const ScratchFolder& folder) { copy_sample(folder, "3.1"); }

bool converted(const ScratchFolder& folder) {
  return folder.read("NEW.CNF") == expected_new("3.1");
}

// The screen as lines.  A terminal that the run does not set (the keys
// come from a pipe) keeps its output processing, which makes each LF a
// CR LF; the CR in front of CR LF changes nothing that is seen.
std::string lines_of(const std::string& screen) {
  std::string out = screen;
  for (std::size_t at = 0; (at = out.find("\r\r\n", at)) != std::string::npos;) {
    out.erase(at, 1);
  }
  return plain_lines(out);
}

TEST(Terminal, ClosedStandardStreams) {
  struct Case {
    const char* name;
    std::function<void(SpawnOptions&)> arrange;
    bool remove_old_file;  // BRAXEL.CNF missing: the run ends with a report
    std::string typed;     // on the terminal, once the prompt is shown
    int status;
    std::string screen;  // all of it, as lines; "-" for any
    std::string report;  // standard output
    bool new_file_converted;
  };
  const auto closed = [](std::array<bool, 3> which, Keys keys, const std::string& piped) {
    return [=](SpawnOptions& o) {
      o.closed = which;
      o.keys = keys;
      o.piped_keys = piped;
    };
  };
  const Case cases[] = {
      // Standard input closed: no keys, a break at once.
      {"0 closed", closed({true, false, false}, Keys::kTerminal, ""), false, "", 255, kBroken, "",
       false},
      {"0 closed, no terminal", closed({true, false, false}, Keys::kNoTerminal, ""), false, "", 255,
       kBroken, "", false},
      // Standard output closed: the report is lost, its status kept; the
      // dialogue is where it always is.
      {"1 closed, report", closed({false, true, false}, Keys::kTerminal, ""), true, "2", 2,
       kMenu + "2\n\n\n" + testing::kOpeningCnf + "\n", "", false},
      {"1 closed, converted", closed({false, true, false}, Keys::kTerminal, ""), false, "2", 0,
       kConverted, "", true},
      // Standard error closed: with keys from a pipe the screen is lost,
      // and the run goes on all the same.
      {"2 closed, terminal", closed({false, false, true}, Keys::kTerminal, ""), false, "2", 0,
       kConverted, "", true},
      {"2 closed, no terminal", closed({false, false, true}, Keys::kNoTerminal, "2"), false, "", 0,
       "", "", true},
      {"1 and 2 closed, no terminal, q", closed({false, true, true}, Keys::kNoTerminal, "q"), false,
       "", 0, "", "", false},
      {"1 and 2 closed, no terminal, report", closed({false, true, true}, Keys::kNoTerminal, "1"),
       true, "", 2, "", "", false},
      {"0 and 2 closed, no terminal", closed({true, false, true}, Keys::kNoTerminal, "2"), false,
       "", 255, "", "", false},
      {"all closed, no terminal", closed({true, true, true}, Keys::kNoTerminal, "2"), false, "",
       255, "", "", false},
      {"all closed, terminal", closed({true, true, true}, Keys::kTerminal, ""), false, "", 255, "",
       "", false},
      // Standard output a pipe nobody reads: SIGPIPE would end the run,
      // ignored or not at the start.
      {"1 a pipe without reader", [](SpawnOptions& o) { o.stdout_reader_gone = true; }, true, "2",
       2, "-", "", false},
      {"1 a pipe without reader, SIGPIPE ignored",
       [](SpawnOptions& o) {
         o.stdout_reader_gone = true;
         o.ignored_signals = {SIGPIPE};
       },
       true, "2", 2, "-", "", false},
      // Standard input open only for writing, as `cnfconv 0>&1 | cat`.
      {"0 write-only", [](SpawnOptions& o) { o.stdin_write_only = true; }, false, "", 255, kBroken,
       "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    if (!c.remove_old_file) {
      copy_sample(folder);
    }
    PtySession run(in_folder(folder, c.arrange));
    if (!c.typed.empty()) {
      ASSERT_TRUE(run.wait_for_screen(kPrompt));
      run.type(c.typed);
    }
    EXPECT_EQ(run.wait_exit(), c.status);
    if (c.screen != "-") {
      EXPECT_EQ(lines_of(run.screen()), c.screen);
    }
    EXPECT_EQ(run.screen().find("Runtime error"), std::string::npos);
    EXPECT_EQ(run.standard_output(), c.report);
    EXPECT_EQ(converted(folder), c.new_file_converted);
    EXPECT_TRUE(run.terminal_restored());
  }
}

TEST(Terminal, FatalSignalsGiveTheTerminalBackFirst) {
  std::vector<int> signals = {SIGALRM, SIGABRT, SIGUSR1, SIGUSR2, SIGVTALRM, SIGRTMIN + 2};
  if (!kSanitized) {
    signals.push_back(SIGSEGV);
  }
  for (const int signal : signals) {
    SCOPED_TRACE(signal);
    ScratchFolder folder;
    copy_sample(folder);
    PtySession run(in_folder(folder));
    ASSERT_TRUE(run.wait_for_screen(kPrompt));
    ASSERT_TRUE(run.wait_raw_mode());
    run.send_signal(signal);
    EXPECT_EQ(run.wait_exit(), 128 + signal);  // ended by that very signal
    EXPECT_TRUE(run.terminal_restored());
    EXPECT_FALSE(folder.exists("NEW.CNF"));
  }
}

// Twice: each stop finds the terminal given back, not only the first.
TEST(Terminal, StoppedThenContinuedTheRunGoesOnInItsModes) {
  for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(signal);
    ScratchFolder folder;
    copy_sample(folder);
    PtySession run(in_folder(folder, [](SpawnOptions& o) { o.job = Job::kForeground; }));
    ASSERT_TRUE(run.wait_for_screen(kPrompt));
    ASSERT_TRUE(run.wait_raw_mode());
    for (const char* stop : {"first stop", "second stop"}) {
      SCOPED_TRACE(stop);
      run.send_signal(signal);
      ASSERT_TRUE(run.wait_stopped());
      EXPECT_TRUE(run.terminal_restored());  // the shell gets its terminal as it was
      run.send_signal(SIGCONT);
      ASSERT_TRUE(run.wait_stopped(false));
      ASSERT_TRUE(run.wait_raw_mode());
    }
    run.type("2");  // taken at once, not echoed by the terminal
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(plain_lines(run.screen()), kConverted);
    EXPECT_TRUE(run.terminal_restored());
    EXPECT_TRUE(converted(folder));
  }
}

// SIGSTOP cannot be caught: the terminal stays raw while the run stops,
// and the shell puts its own settings back.  SIGCONT sets the run's again.
TEST(Terminal, ContinuedAfterSIGSTOPTheRunSetsItsModesAgain) {
  ScratchFolder folder;
  copy_sample(folder);
  PtySession run(in_folder(folder, [](SpawnOptions& o) { o.job = Job::kForeground; }));
  ASSERT_TRUE(run.wait_for_screen(kPrompt));
  ASSERT_TRUE(run.wait_raw_mode());
  run.send_signal(SIGSTOP);
  ASSERT_TRUE(run.wait_stopped());
  run.reset_terminal();
  run.send_signal(SIGCONT);
  ASSERT_TRUE(run.wait_raw_mode());
  run.type("2");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(plain_lines(run.screen()), kConverted);
  EXPECT_TRUE(run.terminal_restored());
}

TEST(Terminal, BackgroundJobsWithPipedKeys) {
  // (printf 2 | cnfconv 2>log) &, and (printf 2 | cnfconv) &
  for (const bool screen_a_pipe : {true, false}) {
    SCOPED_TRACE(screen_a_pipe ? "screen a pipe" : "screen the terminal");
    ScratchFolder folder;
    copy_sample(folder);
    const std::string keys = "2";
    PtySession run(in_folder(folder, [&](SpawnOptions& o) {
      o.job = Job::kBackground;
      o.keys = Keys::kPipe;
      o.piped_keys = keys;
      o.stderr_pipe = screen_a_pipe;
    }));
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(run.job_stops().empty());  // never stopped for the terminal
    EXPECT_EQ(lines_of(run.screen()), kConverted);
    EXPECT_TRUE(run.terminal_restored());
    EXPECT_TRUE(converted(folder));
  }
}

// cnfconv &, then fg: the run leaves the terminal alone in the background,
// stops when it reads a key there (the shell's line editing and echo stay
// on meanwhile), and once in the foreground sets its modes and goes on.
TEST(Terminal, BackgroundJobWithKeysFromTheTerminalThenForeground) {
  ScratchFolder folder;
  copy_sample(folder);
  PtySession run(in_folder(folder, [](SpawnOptions& o) {
    o.job = Job::kBackground;
    o.foreground_when_asked = true;
  }));
  ASSERT_TRUE(run.wait_for_screen(kPrompt));
  EXPECT_TRUE(run.wait_stopped());
  EXPECT_EQ(run.terminal_settings().c_lflag & (ECHO | ICANON), tcflag_t{ECHO | ICANON});
  EXPECT_TRUE(run.terminal_restored());
  run.foreground();
  ASSERT_TRUE(run.wait_raw_mode());
  run.type("2");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(lines_of(run.screen()), kConverted);  // the menu came in the terminal's own modes
  EXPECT_TRUE(run.terminal_restored());
  // Stopped by its read, not by a change of the terminal (SIGTTOU).
  EXPECT_EQ(run.job_stops(), std::vector<int>{SIGTTIN});
}

// A signal that comes while a line goes to the screen cuts the write
// short, after some of its bytes or before any (EINTR: the handlers have
// no SA_RESTART).  Here every screen write meets one, SIGCONT, which the
// run catches: the rest of each line is written all the same.
TEST(Terminal, ScreenWritesCutShortByASignalAreFinished) {
  ScratchFolder folder;
  copy_sample(folder);
  PtySession run(in_folder(folder, [](SpawnOptions& o) {
    o.program = program_with_faults();
    o.environment = {"CNFCONV_FAULT=screen-interrupted"};
  }));
  ASSERT_TRUE(run.wait_for_screen(kPrompt));
  run.type("2");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(plain_lines(run.screen()), kConverted);
  EXPECT_TRUE(run.terminal_restored());
  EXPECT_TRUE(converted(folder));
}

TEST(Terminal, PipedKeysLeaveTheTerminalAlone) {
  for (const std::string term : {"xterm", "dumb"}) {
    SCOPED_TRACE(term);
    ScratchFolder folder;
    copy_sample(folder);
    PtySession run(in_folder(folder, [&](SpawnOptions& o) {
      o.keys = Keys::kPipe;
      o.keys_held_open = true;
      o.term = term;
    }));
    ASSERT_TRUE(run.wait_for_screen(kPrompt));
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(run.terminal_restored());  // as found, while the run waits
    run.pipe_keys("2");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(lines_of(run.screen()), kConverted);
    // Standard error is a terminal: the colour sequence, unless it is dumb.
    EXPECT_EQ(run.screen().starts_with("\x1b[22;25m"), term != "dumb");
    EXPECT_TRUE(converted(folder));
  }
}

// Under setsid the keyboard is a terminal that is not the controlling
// terminal: its interrupt key could never become a signal for the run, so
// the run reads it as the break request itself.
TEST(Terminal, NoControllingTerminal) {
  struct Case {
    const char* name;
    std::string typed;
    int status;
    std::string screen;
  };
  const Case cases[] = {
      {"interrupt key", "\x03", 255, kBroken},
      {"quit key", "\x1c", 255, kBroken},
      {"ignored keys, then 2",
       "x\x1a"
       "2",
       0, kConverted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    copy_sample(folder);
    PtySession run(in_folder(folder, [](SpawnOptions& o) { o.controlling_terminal = false; }));
    ASSERT_TRUE(run.wait_for_screen(kPrompt));
    ASSERT_TRUE(run.wait_raw_mode());
    EXPECT_EQ(run.terminal_settings().c_lflag & ISIG, 0U);
    run.type(c.typed);
    EXPECT_EQ(run.wait_exit(), c.status);
    EXPECT_EQ(plain_lines(run.screen()), c.screen);
    EXPECT_TRUE(run.terminal_restored());
  }
}

TEST(Terminal, SignalsBlockedOrIgnoredAtTheStart) {
  struct Case {
    const char* name;
    std::function<void(SpawnOptions&)> arrange;
    std::function<void(PtySession&)> send;
    std::string then;  // typed after the signal had its time
    int status;
    std::string screen;
  };
  const auto blocked = [](SpawnOptions& o) {
    o.blocked_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM};
  };
  const auto ignored = [](const std::vector<int>& signals) {
    return [=](SpawnOptions& o) { o.ignored_signals = signals; };
  };
  const auto signal = [](int s) { return [=](PtySession& run) { run.send_signal(s); }; };
  const auto key = [](const std::string& k) { return [=](PtySession& run) { run.type(k); }; };
  const Case cases[] = {
      // Blocked by the parent: unblocked at the start.
      {"SIGTERM blocked", blocked, signal(SIGTERM), "", 255, kBroken},
      {"SIGINT blocked, interrupt key", blocked, key("\x03"), "", 255, kBroken},
      // Ignored at the start, as nohup and background shells leave them:
      // they stay ignored.
      {"SIGHUP ignored", ignored({SIGHUP}), signal(SIGHUP), "q", 0, kMenu},
      {"SIGTERM ignored", ignored({SIGTERM}), signal(SIGTERM), "q", 0, kMenu},
      {"SIGINT ignored, interrupt key", ignored({SIGINT, SIGQUIT}), key("\x03"), "2", 0,
       kConverted},
      {"SIGALRM ignored", ignored({SIGALRM}), signal(SIGALRM), "q", 0, kMenu},
      {"SIGTSTP ignored", ignored({SIGTSTP}), signal(SIGTSTP), "q", 0, kMenu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    copy_sample(folder);
    PtySession run(in_folder(folder, c.arrange));
    ASSERT_TRUE(run.wait_for_screen(kPrompt));
    ASSERT_TRUE(run.wait_raw_mode());
    c.send(run);
    if (!c.then.empty()) {
      std::this_thread::sleep_for(200ms);
      run.type(c.then);
    }
    EXPECT_EQ(run.wait_exit(), c.status);
    EXPECT_EQ(plain_lines(run.screen()), c.screen);
    EXPECT_TRUE(run.terminal_restored());
  }
}

// Replies of the terminal and pasted control strings hold digits and
// letters; none of their bytes is a key.
TEST(Terminal, ControlStringsAtTheMenuAreNoKeys) {
  const std::vector<std::string> chunks = {
      "\x1b]11;rgb:0000/0000/0000\x1b\\",         // OSC: the background colour
      "\x1b]10;rgb:ffff/ffff/ffff\x07",           // OSC ended by BEL
      "\x1bP1$r0;1m\x1b\\",                       // DCS: a setting
      "\x1b_Gi=1;OK\x1b\\",                       // APC: a graphics reply
      "\x1b^12q\x1b\\",                           // PM
      "\x1bX1 2 Q\x1b\\",                         // SOS
      "\x1b[?1;2;3;4;6;9;15;16;17;18;21;22;28c",  // CSI of 40 bytes: device attributes
      "\x1b[1;2;1;2;1;2;1;2;1;2;1;2;1;2;1;2;1;2;6~",
      "\x1bO1;2;1;2;1;2;1;2;1;2;1;2;1;2;1;2Q",  // a long SS3
      "\x1b[12;40R",                            // a cursor position report
  };
  ScratchFolder folder;
  copy_sample(folder);
  PtySession run(in_folder(folder));
  ASSERT_TRUE(run.wait_for_screen(kPrompt));
  for (const std::string& chunk : chunks) {
    run.type(chunk);
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(200ms);
  run.type("q");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(plain_lines(run.screen()), kMenu);
  EXPECT_FALSE(folder.exists("NEW.CNF"));
  EXPECT_TRUE(run.terminal_restored());
}

TEST(Terminal, PipedControlStringsAndBrokenSequences) {
  struct Case {
    const char* name;
    std::string keys;
    int status;
    std::string screen;
  };
  const Case cases[] = {
      {"an OSC, then the end", "\x1b]11;rgb:0000/0000/0000\x1b\\", 255, kBroken},
      {"a DCS with a 2 in it, then the end", "\x1bP2$r\x1b\\", 255, kBroken},
      {"a broken sequence, then 2", "\x1b[ 2", 0, kConverted},
      {"an OSC, then 2",
       "\x1b]0;q\x07"
       "2",
       0, kConverted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    copy_sample(folder);
    PtySession run(in_folder(folder, [&](SpawnOptions& o) {
      o.keys = Keys::kNoTerminal;
      o.piped_keys = c.keys;
    }));
    EXPECT_EQ(run.wait_exit(), c.status);
    EXPECT_EQ(plain_lines(run.screen()), c.screen);
    EXPECT_EQ(converted(folder), c.status == 0);
  }
}

TEST(Terminal, ABrokenSequenceThenAKeyAtTheTerminal) {
  ScratchFolder folder;
  copy_sample(folder);
  PtySession run(in_folder(folder));
  ASSERT_TRUE(run.wait_for_screen(kPrompt));
  run.type("\x1b[ 2");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(plain_lines(run.screen()), kConverted);
}

// Keys typed while the run could not read them are dropped with the break:
// the shell that reads the terminal next does not get them.
TEST(Terminal, ABreakDiscardsTheKeysTypedAhead) {
  ScratchFolder folder;
  copy_sample(folder);
  PtySession run(in_folder(folder));
  ASSERT_TRUE(run.wait_for_screen(kPrompt));
  run.send_signal(SIGSTOP);
  ASSERT_TRUE(run.wait_stopped());
  run.type("ls\r");
  for (int i = 0; i < 100 && run.unread_input() == 0; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_GT(run.unread_input(), 0);
  run.send_signal(SIGTERM);
  run.send_signal(SIGCONT);
  EXPECT_EQ(run.wait_exit(), 255);
  EXPECT_EQ(plain_lines(run.screen()), kBroken);
  EXPECT_EQ(run.unread_input(), 0);
  EXPECT_TRUE(run.terminal_restored());
}

// With the descriptor limit reached (the terminal opened for the screen
// takes the last one) a break still acts at once, with no key behind it.
TEST(Terminal, ABreakActsAtOnceWithNoDescriptorToSpare) {
  if (kSanitized) {
    GTEST_SKIP() << "the sanitizer's runtime needs more descriptors than the limit leaves";
  }
  ScratchFolder folder;
  copy_sample(folder);
  PtySession run(in_folder(folder, [](SpawnOptions& o) { o.open_files_limit = 4; }));
  ASSERT_TRUE(run.wait_for_screen(kPrompt));
  ASSERT_TRUE(run.wait_raw_mode());
  run.type("\x03");
  EXPECT_EQ(run.wait_exit(2s), 255);
  EXPECT_EQ(plain_lines(run.screen()), kBroken);
  EXPECT_TRUE(run.terminal_restored());
}

}  // namespace
}  // namespace cnfconv::e2e
