// The built program on files as Linux has them: second names, devices and
// FIFOs in the place of a file, tables without end, and a small stack.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "e2e/pty_session.h"
#include "e2e/sample_folder.h"

namespace cnfconv::e2e {
namespace {

namespace fs = std::filesystem;

using testing::kCreatingNew;
using testing::kCreatingOutputTable;
using testing::kMovingOldData;
using testing::kMovingTable;
using testing::kOpeningCnf;
using testing::kPrompt;

// How the screen ends when the create of NEW.CNF is refused.
const std::string kCreateRefused = kOpeningCnf + "\n" + kCreatingNew + "\n";

// The kind and target of what a name is, without following it.
std::string what_is(const ScratchFolder& folder, const std::string& name) {
  const fs::path path = folder.path() / name;
  const fs::file_status st = fs::symlink_status(path);
  if (fs::is_symlink(st)) {
    return "link to " + fs::read_symlink(path).string();
  }
  if (fs::is_fifo(st)) {
    return "fifo";
  }
  return fs::is_regular_file(st) ? "file of " + std::to_string(fs::file_size(path)) : "other";
}

// A FIFO in the folder with a writer that stays: this test holds it open
// for reading and writing, so the program's reads wait once it is empty.
class Fifo {
 public:
  Fifo(const ScratchFolder& folder, const std::string& name, const std::string& bytes = "") {
    const fs::path path = folder.path() / name;
    fs::remove(path);
    if (::mkfifo(path.c_str(), 0666) != 0 || (fd_ = ::open(path.c_str(), O_RDWR)) < 0) {
      ADD_FAILURE() << "no FIFO " << path;
      return;
    }
    EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;
  ~Fifo() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }

 private:
  int fd_ = -1;
};

// A pseudo-terminal of the test's own in raw mode, to stand in the place
// of a file: what is typed there reaches its reader unchanged.
class Terminal {
 public:
  Terminal() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() {
    ::close(master_);
    ::close(slave_);
  }

  [[nodiscard]] fs::path name() const {
    std::array<char, 256> name{};
    return ::ttyname_r(slave_, name.data(), name.size()) == 0 ? fs::path(name.data()) : fs::path();
  }
  // The session whose controlling terminal it is, or -1 for none.  Asked
  // on the master side: a terminal tells only its own session whose it is.
  [[nodiscard]] pid_t session() const { return ::tcgetsid(master_); }
  void type(std::string_view bytes) const {
    EXPECT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(Files, ANewFileThatIsAnotherNameOfAnOldOneIsRefused) {
  struct Case {
    const char* name;
    std::function<void(const ScratchFolder&)> arrange;
  };
  const auto in = [](const ScratchFolder& f, const char* name) { return f.path() / name; };
  const Case cases[] = {
      {"hard link of BRAXEL.CNF",
       [&](const ScratchFolder& f) {
         fs::create_hard_link(in(f, "BRAXEL.CNF"), in(f, "NEW.CNF"));
       }},
      {"symbolic link to BRAXEL.CNF",
       [](const ScratchFolder& f) { fs::create_symlink("BRAXEL.CNF", f.path() / "NEW.CNF"); }},
      {"hard link of BRAXEL.XLT",
       [&](const ScratchFolder& f) {
         fs::create_hard_link(in(f, "BRAXEL.XLT"), in(f, "NEW.CNF"));
       }},
      {"symbolic link to BRAXEL.XLT",
       [](const ScratchFolder& f) { fs::create_symlink("BRAXEL.XLT", f.path() / "NEW.CNF"); }},
      {"symbolic link to a missing BRAXEL.XLT",
       [](const ScratchFolder& f) {
         fs::remove(f.path() / "BRAXEL.XLT");
         fs::create_symlink("BRAXEL.XLT", f.path() / "NEW.CNF");
       }},
      {"BRAXEL.XLT a link to a missing NEW.CNF",
       [](const ScratchFolder& f) {
         fs::remove(f.path() / "BRAXEL.XLT");
         fs::create_symlink("NEW.CNF", f.path() / "BRAXEL.XLT");
       }},
      {"BRAXEL.CNF a link to NEW.CNF",
       [&](const ScratchFolder& f) {
         fs::rename(in(f, "BRAXEL.CNF"), in(f, "NEW.CNF"));
         fs::create_symlink("NEW.CNF", in(f, "BRAXEL.CNF"));
       }},
  };
  for (const char key : {'1', '2'}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", key " + key);
      ScratchFolder folder;
      copy_sample(folder, key == '1' ? "2.3" : "3.1");
      if (key == '2') {
        folder.write("BRAXEL.XLT", "1\r\n2\r\n");
      }
      c.arrange(folder);
      const bool table_there = folder.exists("BRAXEL.XLT");
      const bool new_there = folder.exists("NEW.CNF");
      const std::string old_file = folder.read("BRAXEL.CNF");
      const std::string table = folder.read("BRAXEL.XLT");
      const std::string new_was = what_is(folder, "NEW.CNF");
      PtySession run(in_folder(folder));
      ASSERT_TRUE(run.wait_for_screen(kPrompt));
      run.type(std::string(1, key));
      EXPECT_EQ(run.wait_exit(), 5);
      EXPECT_EQ(run.standard_output(), std::string("Runtime error 005 at ") +
                                           (key == '1' ? "0001:000D" : "0001:000E") + ".\r\n");
      EXPECT_TRUE(plain_lines(run.screen()).ends_with(kCreateRefused));
      EXPECT_TRUE(run.terminal_restored());
      EXPECT_EQ(folder.read("BRAXEL.CNF"), old_file);
      EXPECT_EQ(folder.read("BRAXEL.XLT"), table);
      EXPECT_EQ(folder.exists("BRAXEL.XLT"), table_there);
      EXPECT_EQ(folder.exists("NEW.CNF"), new_there);
      EXPECT_EQ(what_is(folder, "NEW.CNF"), new_was);
    }
  }
}

// A new NEW.CNF gives others no more than the old record gives them;
// its owner may write it.  One that exists keeps its own mode.
TEST(Files, ANewFileIsAsPrivateAsTheOldRecord) {
  struct Case {
    mode_t record;
    mode_t made;
  };
  const Case cases[] = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {0444, 0644}, {0660, 0640}};
  const mode_t umask_was = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE("BRAXEL.CNF mode " + std::to_string(c.record));
    ScratchFolder folder;
    copy_sample(folder, "3.1");
    fs::permissions(folder.path() / "BRAXEL.CNF", static_cast<fs::perms>(c.record));
    PtySession run(in_folder(folder));
    ASSERT_TRUE(run.wait_for_screen(kPrompt));
    run.type("2");
    EXPECT_EQ(run.wait_exit(), 0);
    struct stat st {};
    ASSERT_EQ(::stat((folder.path() / "NEW.CNF").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777U, c.made);
  }
  ScratchFolder folder;
  copy_sample(folder, "3.1");
  fs::permissions(folder.path() / "BRAXEL.CNF", fs::perms::owner_read | fs::perms::owner_write);
  folder.write("NEW.CNF", "mine");
  ::chmod((folder.path() / "NEW.CNF").c_str(), 0664);
  PtySession run(in_folder(folder));
  ASSERT_TRUE(run.wait_for_screen(kPrompt));
  run.type("2");
  EXPECT_EQ(run.wait_exit(), 0);
  struct stat st {};
  ASSERT_EQ(::stat((folder.path() / "NEW.CNF").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777U, 0664U);
  ::umask(umask_was);
}

// In a sticky folder everyone can write, a NEW.CNF of a third user (a
// second name of a file of theirs, say) is not written with the record's
// bytes: the run ends as for any file it may not write.
TEST(Files, AThirdUsersNewFileInAStickyFolderIsRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the users of a shared folder are made by root";
  }
  constexpr uid_t kRecordOwner = 61001;
  constexpr uid_t kThird = 61002;
  ScratchFolder folder;
  copy_sample(folder, "3.1");
  ASSERT_EQ(::chmod(folder.path().c_str(), 01777), 0);
  ASSERT_EQ(::chown((folder.path() / "BRAXEL.CNF").c_str(), kRecordOwner, kRecordOwner), 0);
  folder.write("NEW.CNF", "the third user's own");
  ASSERT_EQ(::chown((folder.path() / "NEW.CNF").c_str(), kThird, kThird), 0);
  ASSERT_EQ(::chmod((folder.path() / "NEW.CNF").c_str(), 0666), 0);
  {
    PtySession run(in_folder(folder));
    ASSERT_TRUE(run.wait_for_screen(kPrompt));
    run.type("2");
    EXPECT_EQ(run.wait_exit(), 5);
    EXPECT_EQ(run.standard_output(), "Runtime error 005 at 0001:000E.\r\n");
    EXPECT_EQ(folder.read("NEW.CNF"), "the third user's own");
  }
  // The record's owner's NEW.CNF is written as ever.
  ASSERT_EQ(::chown((folder.path() / "NEW.CNF").c_str(), kRecordOwner, kRecordOwner), 0);
  PtySession run(in_folder(folder));
  ASSERT_TRUE(run.wait_for_screen(kPrompt));
  run.type("2");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(folder.read("NEW.CNF"), expected_new("3.1"));
}

TEST(Files, ANewFileThatIsNoRegularFileIsRefused) {
  struct Case {
    const char* name;
    std::function<void(const ScratchFolder&)> arrange;
  };
  const Case cases[] = {
      {"a link to /dev/null",
       [](const ScratchFolder& f) { fs::create_symlink("/dev/null", f.path() / "NEW.CNF"); }},
      {"a link to /dev/tty",
       [](const ScratchFolder& f) { fs::create_symlink("/dev/tty", f.path() / "NEW.CNF"); }},
      {"a FIFO without a reader",
       [](const ScratchFolder& f) { ::mkfifo((f.path() / "NEW.CNF").c_str(), 0666); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    copy_sample(folder, "2.3");
    c.arrange(folder);
    PtySession run(in_folder(folder));
    ASSERT_TRUE(run.wait_for_screen(kPrompt));
    run.type("1");
    EXPECT_EQ(run.wait_exit(), 152);
    EXPECT_EQ(run.standard_output(), "Runtime error 152 at 0001:000D.\r\n");
    EXPECT_TRUE(plain_lines(run.screen()).ends_with(kCreateRefused));
    EXPECT_TRUE(run.terminal_restored());
  }
}

// A write error that the system reports only at the close of NEW.CNF, as
// network file systems do, fails the run like an error of the write; an
// interrupted close says nothing of the data.  No disk here fails a close:
// the program with faults makes the close fail, after Linux has released
// the file as it always does.
TEST(Files, AnErrorAtTheCloseOfTheNewFileFailsTheRun) {
  struct Case {
    const char* error;
    int status;
    std::string report;
  };
  const Case cases[] = {
      {"ENOSPC", 101, "Runtime error 101 at 0001:0016.\r\n"},
      {"EIO", 160, "Runtime error 160 at 0001:0016.\r\n"},
      {"EINTR", 0, ""},
  };
  for (const auto& [sample, key] : {std::pair{"2.3", '1'}, std::pair{"3.1", '2'}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.error) + ", key " + key);
      ScratchFolder folder;
      copy_sample(folder, sample);
      PtySession run(in_folder(folder, [&c](SpawnOptions& o) {
        o.program = program_with_faults();
        o.environment = {std::string("CNFCONV_FAULT=close-new:") + c.error};
      }));
      ASSERT_TRUE(run.wait_for_screen(kPrompt));
      run.type(std::string(1, key));
      EXPECT_EQ(run.wait_exit(), c.status);
      EXPECT_EQ(run.standard_output(), c.report);
      const std::string screen = plain_lines(run.screen());
      if (c.status == 0) {
        EXPECT_EQ(screen, converted_lines(key, sample));
        EXPECT_EQ(folder.read("NEW.CNF"), expected_new(sample));
      } else {
        EXPECT_TRUE(screen.ends_with("\nCreating new Ouput Translate Table\n")) << screen;
      }
      EXPECT_TRUE(run.terminal_restored());
    }
  }
}

// Under setsid the run has no controlling terminal, and the first terminal
// it opened without O_NOCTTY would become it.  A terminal in the place of
// BRAXEL.CNF is read like any file, and stays nobody's terminal.
TEST(Files, ATerminalAsTheOldFileUnderSetsidIsReadAndNotTaken) {
  const Terminal terminal;
  ScratchFolder folder;
  copy_sample(folder, "3.1");
  const std::string record = folder.read("BRAXEL.CNF");
  fs::remove(folder.path() / "BRAXEL.CNF");
  fs::create_symlink(terminal.name(), folder.path() / "BRAXEL.CNF");
  PtySession run(in_folder(folder, [](SpawnOptions& o) { o.controlling_terminal = false; }));
  ASSERT_TRUE(run.wait_for_screen(kPrompt));
  run.type("2");
  ASSERT_TRUE(run.wait_for_screen(kCreatingNew + "\r\n"));  // BRAXEL.CNF is open
  EXPECT_EQ(terminal.session(), -1) << "the controlling terminal of the run";
  terminal.type(record);
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(plain_lines(run.screen()), converted_lines('2', "3.1"));
  EXPECT_EQ(folder.read("NEW.CNF"), expected_new("3.1"));
  EXPECT_TRUE(run.terminal_restored());
}

// A read that waits, or a table without end, gives way to a break: the
// next line is shown, then ^C, and the terminal is as it was.  Under
// setsid the interrupt key is a byte on a terminal that is not the
// controlling one, and it breaks the wait as well.
TEST(Files, ABreakEndsAReadThatWaitsOrNeverEnds) {
  struct Case {
    const char* name;
    const char* sample;
    char key;
    const char* file;  // what stands in place of this file
    bool zeros;        // /dev/zero; else a FIFO whose writer is idle
    bool controlling;  // false: the run started under setsid
    std::function<void(PtySession&)> send;
    std::string last_line;
  };
  const auto ctrl_c = [](PtySession& run) { run.type("\x03"); };
  const auto sigterm = [](PtySession& run) { run.send_signal(SIGTERM); };
  const Case cases[] = {
      {"idle FIFO table, Ctrl+C", "2.3", '1', "BRAXEL.XLT", false, true, ctrl_c,
       kCreatingOutputTable},
      {"idle FIFO table, SIGTERM", "2.3", '1', "BRAXEL.XLT", false, true, sigterm,
       kCreatingOutputTable},
      {"/dev/zero table, Ctrl+C", "2.3", '1', "BRAXEL.XLT", true, true, ctrl_c,
       kCreatingOutputTable},
      {"/dev/zero table, SIGTERM", "2.3", '1', "BRAXEL.XLT", true, true, sigterm,
       kCreatingOutputTable},
      {"idle FIFO old file, Ctrl+C", "3.1", '2', "BRAXEL.CNF", false, true, ctrl_c, kMovingOldData},
      {"idle FIFO table, Ctrl+C under setsid", "2.3", '1', "BRAXEL.XLT", false, false, ctrl_c,
       kCreatingOutputTable},
      {"/dev/zero table, Ctrl+C under setsid", "2.3", '1', "BRAXEL.XLT", true, false, ctrl_c,
       kCreatingOutputTable},
      {"idle FIFO old file, quit key under setsid", "3.1", '2', "BRAXEL.CNF", false, false,
       [](PtySession& run) { run.type("\x1c"); }, kMovingOldData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    copy_sample(folder, c.sample);
    std::unique_ptr<Fifo> fifo;
    if (c.zeros) {
      fs::remove(folder.path() / c.file);
      fs::create_symlink("/dev/zero", folder.path() / c.file);
    } else {
      fifo = std::make_unique<Fifo>(folder, c.file);
    }
    PtySession run(
        in_folder(folder, [&c](SpawnOptions& o) { o.controlling_terminal = c.controlling; }));
    ASSERT_TRUE(run.wait_for_screen(kPrompt));
    run.type(std::string(1, c.key));
    const std::string waiting = (c.key == '1' ? kMovingTable : kCreatingNew) + "\r\n";
    ASSERT_TRUE(run.wait_for_screen(waiting));
    std::this_thread::sleep_for(50ms);  // for the run to be in the read
    c.send(run);
    EXPECT_EQ(run.wait_exit(5s), 255);
    // Mostly the break meets the run in the read, and the next line comes
    // before ^C; a break that comes before the run is back from showing the
    // line it waits behind is acted on at that line, as at any write.
    const std::string screen = plain_lines(run.screen());
    const std::string waited_behind = waiting.substr(0, waiting.size() - 2);
    EXPECT_TRUE(screen.ends_with(c.last_line + "\n^C\n") ||
                screen.ends_with(waited_behind + "\n^C\n"))
        << run.screen();
    EXPECT_EQ(run.standard_output(), "");
    EXPECT_TRUE(run.terminal_restored());
    EXPECT_EQ(folder.read("NEW.CNF"), "");
  }
}

// Nothing behind the end-of-file mark is needed: a FIFO whose writer has
// sent the table and the mark, and stays, does not hold the run up.
TEST(Files, AFifoTableSentWithItsMarkIsNotWaitedOn) {
  ScratchFolder folder;
  copy_sample(folder, "2.3");
  const std::string table = folder.read("BRAXEL.XLT") + "\x1a";
  const Fifo fifo(folder, "BRAXEL.XLT", table);
  PtySession run(in_folder(folder));
  ASSERT_TRUE(run.wait_for_screen(kPrompt));
  run.type("1");
  EXPECT_EQ(run.wait_exit(5s), 0);
  EXPECT_EQ(folder.read("NEW.CNF"), expected_new("2.3"));
}

// The records and the table's buffer are in static storage: a whole run
// needs little stack.
TEST(Files, AWholeRunWorksWithA64KiBStack) {
  for (const auto& [sample, key] : {std::pair{"2.3", '1'}, std::pair{"3.1", '2'}}) {
    SCOPED_TRACE(sample);
    ScratchFolder folder;
    copy_sample(folder, sample);
    PtySession run(in_folder(folder, [](SpawnOptions& o) { o.stack_limit = 64L * 1024; }));
    ASSERT_TRUE(run.wait_for_screen(kPrompt));
    run.type(std::string(1, key));
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(folder.read("NEW.CNF"), expected_new(sample));
    EXPECT_TRUE(run.terminal_restored());
  }
}

}  // namespace
}  // namespace cnfconv::e2e
