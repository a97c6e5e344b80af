// For each folder state and both keys, what cnfcheck --json tells must be
// what the real cnfconv then does in a folder laid out the same way: the
// same exit status, the same report and the same last line on the screen,
// and NEW.CNF left as told.  cnfcheck leaves the folder as it found it,
// down to the times.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/report_fields.h"
#include "folder_snapshot.h"
#include "run_program.h"
#include "scratch.h"
#include "support/expected_run.h"
#include "support/json_fields_check.h"

namespace cnfconv::check::testing {
namespace {

namespace fs = std::filesystem;

const std::string kCheck = CNFCHECK_PROGRAM;
const std::string kConvert = CNFCONV_PROGRAM;
constexpr uid_t kSomeoneElse = 12345;  // no user of the system

// A string member's text; "" for null or anything else.
std::string text_of(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : "";
}

// A table of 256 lines, entry k being k, with the line end given.
std::string table(const std::string& line_end, std::size_t lines = 256) {
  std::string text;
  for (std::size_t k = 0; k < lines; ++k) {
    text += std::to_string(k % 256) + line_end;
  }
  return text;
}

// The same table with line `line` (from 1) replaced.
std::string table_with(std::size_t line, const std::string& content,
                       const std::string& line_end = "\r\n") {
  std::string text;
  for (std::size_t k = 0; k < 256; ++k) {
    text += (k + 1 == line ? content : std::to_string(k)) + line_end;
  }
  return text;
}

struct State {
  State(std::string name, std::function<void(const Layout&)> arrange)
      : name(std::move(name)), arrange(std::move(arrange)) {}
  // A key's run reads a FIFO or a device, or creates NEW.CNF where only
  // the run's own process can tell: cnfcheck says "depends".  Only as
  // root, for a file that only root may read.
  State waiting(bool only_as_root = false) const {
    State state = *this;
    state.waits = only_as_root ? Waits::kAsRoot : Waits::kAlways;
    return state;
  }
  State on_a_read_only_mount() const {
    State state = *this;
    state.read_only_mount = true;
    return state;
  }
  State with_file_size_limit(unsigned long bytes) const {
    State state = *this;
    state.file_size_limit = bytes;
    return state;
  }
  // What is done to the folder after it was handed to the user who runs
  // the case; false when the system here cannot do it (the case is then
  // skipped).
  State then(std::function<bool(const Layout&)> step) const {
    State state = *this;
    state.after = std::move(step);
    return state;
  }

  enum class Waits : std::uint8_t { kNever, kAlways, kAsRoot };

  std::string name;
  std::function<void(const Layout&)> arrange;
  std::function<bool(const Layout&)> after;
  Waits waits = Waits::kNever;
  bool read_only_mount = false;
  std::optional<unsigned long> file_size_limit;
};

void release_2(const Layout& f) { f.sample("2.3"); }
void release_3(const Layout& f) { f.sample("3.1"); }

// NEW.CNF -> d/N1 -> d/N2 ... -> d/MADE.CNF, each hop through d, a link to
// the folder itself: 2 * hops + 2 links in all.
void chain_of_links(const Layout& f, int hops) {
  release_3(f);
  f.symlink(".", "d");
  f.symlink("d/N1", "NEW.CNF");
  for (int i = 1; i <= hops; ++i) {
    std::string next = "d/MADE.CNF";
    if (i < hops) {
      next.replace(2, std::string::npos, "N").append(std::to_string(i + 1));
    }
    f.symlink(next, std::string("N").append(std::to_string(i)));
  }
}

// Makes the file or folder append-only (chattr +a), where the file system
// and the privileges allow it.
bool append_only(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int flags = 0;
  const bool made = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                    (flags |= FS_APPEND_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (fd >= 0) {
    ::close(fd);
  }
  return made;
}

std::vector<State> states() {
  std::vector<State> all = {
      {"release 2.3 sample", release_2},
      {"release 3.1 sample", release_3},
      {"release 3.1 sample with a table",
       [](const Layout& f) {
         f.sample("3.1");
         f.write("BRAXEL.XLT", table("\r\n"));
       }},
      {"no BRAXEL.CNF", [](const Layout& f) { f.write("BRAXEL.XLT", table("\r\n")); }},
      {"BRAXEL.CNF a link to nothing",
       [](const Layout& f) {
         release_2(f);
         f.remove("BRAXEL.CNF");
         f.symlink("OLD.CNF", "BRAXEL.CNF");
       }},
      {"BRAXEL.CNF a loop of links",
       [](const Layout& f) {
         release_2(f);
         f.remove("BRAXEL.CNF");
         f.symlink("BRAXEL.CNF", "BRAXEL.CNF");
       }},
      {"BRAXEL.CNF a link through a file",
       [](const Layout& f) {
         release_2(f);
         f.remove("BRAXEL.CNF");
         f.symlink("BRAXEL.XLT/x", "BRAXEL.CNF");
       }},
      {"BRAXEL.CNF unreadable",
       [](const Layout& f) {
         release_2(f);
         f.mode("BRAXEL.CNF", 0);
       }},
      {"BRAXEL.CNF read-only",
       [](const Layout& f) {
         release_2(f);
         f.mode("BRAXEL.CNF", 0444);
       }},
      {"BRAXEL.CNF a folder",
       [](const Layout& f) {
         f.folder("BRAXEL.CNF");
         f.write("BRAXEL.XLT", table("\r\n"));
       }},
      {"BRAXEL.CNF a socket",
       [](const Layout& f) {
         release_2(f);
         f.remove("BRAXEL.CNF");
         f.socket("BRAXEL.CNF");
       }},
      {"NEW.CNF there",
       [](const Layout& f) {
         release_2(f);
         f.write("NEW.CNF", "old new file");
       }},
      {"NEW.CNF read-only",
       [](const Layout& f) {
         release_2(f);
         f.write("NEW.CNF", "kept");
         f.mode("NEW.CNF", 0444);
       }},
      {"NEW.CNF read-only, release 3 file",
       [](const Layout& f) {
         release_3(f);
         f.write("NEW.CNF", "kept");
         f.mode("NEW.CNF", 0444);
       }},
      {"folder not writable",
       [](const Layout& f) {
         release_2(f);
         f.mode(".", 0555);
       }},
      {"folder not writable, NEW.CNF there",
       [](const Layout& f) {
         release_2(f);
         f.write("NEW.CNF", "x");
         f.mode(".", 0555);
       }},
      {"NEW.CNF a folder",
       [](const Layout& f) {
         release_2(f);
         f.folder("NEW.CNF");
       }},
      {"NEW.CNF a link into a missing folder",
       [](const Layout& f) {
         release_2(f);
         f.symlink("gone/NEW.CNF", "NEW.CNF");
       }},
      {"NEW.CNF a link to a missing file",
       [](const Layout& f) {
         release_2(f);
         f.symlink("made/NEW.CNF", "NEW.CNF");
         f.folder("made");
       }},
      {"NEW.CNF a loop of links",
       [](const Layout& f) {
         release_2(f);
         f.symlink("NEW.CNF", "NEW.CNF");
       }},
      {"NEW.CNF a hard link of BRAXEL.CNF",
       [](const Layout& f) {
         release_2(f);
         f.hard_link("BRAXEL.CNF", "NEW.CNF");
       }},
      {"NEW.CNF a hard link of BRAXEL.CNF, release 3",
       [](const Layout& f) {
         release_3(f);
         f.hard_link("BRAXEL.CNF", "NEW.CNF");
       }},
      {"NEW.CNF a symbolic link to BRAXEL.CNF",
       [](const Layout& f) {
         release_3(f);
         f.symlink("BRAXEL.CNF", "NEW.CNF");
       }},
      {"NEW.CNF a hard link of BRAXEL.XLT",
       [](const Layout& f) {
         release_2(f);
         f.hard_link("BRAXEL.XLT", "NEW.CNF");
       }},
      {"NEW.CNF a symbolic link to BRAXEL.XLT",
       [](const Layout& f) {
         release_2(f);
         f.symlink("BRAXEL.XLT", "NEW.CNF");
       }},
      {"NEW.CNF a chain of links to BRAXEL.XLT",
       [](const Layout& f) {
         release_2(f);
         f.symlink("BRAXEL.XLT", "A.LNK");
         f.symlink("A.LNK", "NEW.CNF");
       }},
      {"NEW.CNF a link to a missing BRAXEL.XLT",
       [](const Layout& f) {
         release_3(f);
         f.symlink("BRAXEL.XLT", "NEW.CNF");
       }},
      {"BRAXEL.XLT a link to a missing NEW.CNF",
       [](const Layout& f) {
         release_3(f);
         f.symlink("NEW.CNF", "BRAXEL.XLT");
       }},
      {"BRAXEL.XLT a link to a missing NEW.CNF, release 2",
       [](const Layout& f) {
         release_2(f);
         fs::remove(f / "BRAXEL.XLT");
         f.symlink("NEW.CNF", "BRAXEL.XLT");
       }},
      {"BRAXEL.CNF a link to NEW.CNF",
       [](const Layout& f) {
         release_2(f);
         f.write("NEW.CNF", "");
         fs::rename(f / "BRAXEL.CNF", f / "NEW.CNF");
         f.symlink("NEW.CNF", "BRAXEL.CNF");
       }},
      {"BRAXEL.CNF a link to NEW.CNF, release 3",
       [](const Layout& f) {
         release_3(f);
         fs::rename(f / "BRAXEL.CNF", f / "NEW.CNF");
         f.symlink("NEW.CNF", "BRAXEL.CNF");
       }},
      {"NEW.CNF a link to /dev/null",
       [](const Layout& f) {
         release_2(f);
         f.symlink("/dev/null", "NEW.CNF");
       }},
      {"NEW.CNF a FIFO without a reader",
       [](const Layout& f) {
         release_3(f);
         f.fifo("NEW.CNF");
       }},
      {"NEW.CNF a socket",
       [](const Layout& f) {
         release_2(f);
         f.socket("NEW.CNF");
       }},
      {"BRAXEL.XLT missing",
       [](const Layout& f) {
         release_2(f);
         f.remove("BRAXEL.XLT");
       }},
      {"BRAXEL.XLT a folder",
       [](const Layout& f) {
         release_2(f);
         f.remove("BRAXEL.XLT");
         f.folder("BRAXEL.XLT");
       }},
      {"BRAXEL.XLT unreadable",
       [](const Layout& f) {
         release_2(f);
         f.mode("BRAXEL.XLT", 0);
       }},
      {"BRAXEL.XLT empty",
       [](const Layout& f) {
         release_2(f);
         f.write("BRAXEL.XLT", "");
       }},
      {"BRAXEL.XLT with LF line ends",
       [](const Layout& f) {
         release_2(f);
         f.write("BRAXEL.XLT", table("\n"));
       }},
      {"BRAXEL.XLT with CR line ends",
       [](const Layout& f) {
         release_2(f);
         f.write("BRAXEL.XLT", table("\r"));
       }},
      {"BRAXEL.XLT invalid on line 1",
       [](const Layout& f) {
         release_2(f);
         f.write("BRAXEL.XLT", table_with(1, "x0"));
       }},
      {"BRAXEL.XLT invalid on line 128",
       [](const Layout& f) {
         release_2(f);
         f.write("BRAXEL.XLT", table_with(128, "  65A first"));
       }},
      {"BRAXEL.XLT invalid on line 256",
       [](const Layout& f) {
         release_2(f);
         f.write("BRAXEL.XLT", table_with(256, "0x41"));
       }},
      {"BRAXEL.XLT invalid on line 200, LF line ends",
       [](const Layout& f) {
         release_2(f);
         f.write("BRAXEL.XLT", table_with(200, "\t-", "\n"));
       }},
      {"BRAXEL.XLT invalid on line 3, CR line ends",
       [](const Layout& f) {
         release_2(f);
         f.write("BRAXEL.XLT", table_with(3, "2147483648", "\r"));
       }},
      {"BRAXEL.XLT fewer than 256 numbers",
       [](const Layout& f) {
         release_2(f);
         f.write("BRAXEL.XLT", table("\r\n", 100));
       }},
      {"BRAXEL.XLT with text behind its mark",
       [](const Layout& f) {
         release_2(f);
         f.write("BRAXEL.XLT",
                 "1\r\n2\r\n\x1a"
                 "bad bad\r\n");
       }},
      {"BRAXEL.XLT of 300 lines",
       [](const Layout& f) {
         release_2(f);
         f.write("BRAXEL.XLT", table("\r\n", 300) + "junk\r\n");
       }},
      State("BRAXEL.XLT a FIFO",
            [](const Layout& f) {
              release_2(f);
              f.remove("BRAXEL.XLT");
              f.fifo("BRAXEL.XLT");
            })
          .waiting(),
      State("BRAXEL.XLT a link to /dev/zero",
            [](const Layout& f) {
              release_2(f);
              f.remove("BRAXEL.XLT");
              f.symlink("/dev/zero", "BRAXEL.XLT");
            })
          .waiting(),
      State("BRAXEL.CNF a FIFO",
            [](const Layout& f) {
              release_3(f);
              f.remove("BRAXEL.CNF");
              f.fifo("BRAXEL.CNF");
            })
          .waiting(),
      State("BRAXEL.CNF a link to /dev/null",
            [](const Layout& f) {
              release_3(f);
              f.remove("BRAXEL.CNF");
              f.symlink("/dev/null", "BRAXEL.CNF");
            })
          .waiting(),
      // Names that lead where the process that follows them is: what
      // cnfconv's process meets, cnfcheck's cannot tell.
      State("NEW.CNF a link to the standard output",
            [](const Layout& f) {
              release_3(f);
              f.symlink("/dev/stdout", "NEW.CNF");
            })
          .waiting(),
      State("NEW.CNF a link through /proc/self/cwd",
            [](const Layout& f) {
              release_3(f);
              f.symlink("/proc/self/cwd/MADE.CNF", "NEW.CNF");
            })
          .waiting(),
      State("NEW.CNF a link to a missing file of /proc",
            [](const Layout& f) {
              release_3(f);
              f.symlink("/proc/nonexistent", "NEW.CNF");
            })
          .waiting(),
      State("NEW.CNF a link to a missing file of /sys",
            [](const Layout& f) {
              release_3(f);
              f.symlink("/sys/kernel/newfile", "NEW.CNF");
            })
          .waiting(),
      State("BRAXEL.XLT a link through /proc/self/cwd",
            [](const Layout& f) {
              release_2(f);
              fs::rename(f / "BRAXEL.XLT", f / "TABLE.XLT");
              f.symlink("/proc/self/cwd/TABLE.XLT", "BRAXEL.XLT");
            })
          .waiting(),
      {"BRAXEL.CNF a symbolic link to a record",
       [](const Layout& f) {
         release_3(f);
         fs::rename(f / "BRAXEL.CNF", f / "OLD.CNF");
         f.symlink("OLD.CNF", "BRAXEL.CNF");
       }},
      State("BRAXEL.CNF an unreadable FIFO",
            [](const Layout& f) {
              release_3(f);
              f.remove("BRAXEL.CNF");
              f.fifo("BRAXEL.CNF");
              f.mode("BRAXEL.CNF", 0);
            })
          .waiting(true),
      {"NEW.CNF and BRAXEL.XLT links to one name in two folders",
       [](const Layout& f) {
         release_3(f);
         f.folder("a");
         f.folder("b");
         f.symlink("a/X", "NEW.CNF");
         f.symlink("b/X", "BRAXEL.XLT");
       }},
      // Every link counts, also each pass through a link to a folder: 40
      // links lead to the name NEW.CNF is made as, 42 are too many.
      {"NEW.CNF behind 40 links", [](const Layout& f) { chain_of_links(f, 19); }},
      {"NEW.CNF behind 42 links", [](const Layout& f) { chain_of_links(f, 20); }},
      State("NEW.CNF append-only",
            [](const Layout& f) {
              release_2(f);
              f.write("NEW.CNF", "kept");
            })
          .then([](const Layout& f) { return append_only(f / "NEW.CNF"); }),
      State("an append-only folder, NEW.CNF a link to a missing BRAXEL.XLT",
            [](const Layout& f) {
              release_3(f);
              f.symlink("BRAXEL.XLT", "NEW.CNF");
            })
          .then([](const Layout& f) { return append_only(f.folder()); }),
      State("a sticky folder everyone can write, NEW.CNF a link of another user",
            [](const Layout& f) {
              release_2(f);
              f.symlink("MADE.CNF", "NEW.CNF");
              f.mode(".", 01777);
            })
          .then([](const Layout& f) {
            return ::lchown((f / "NEW.CNF").c_str(), kSomeoneElse, kSomeoneElse) == 0;
          }),
      State("read-only mount, NEW.CNF append-only",
            [](const Layout& f) {
              release_2(f);
              f.write("NEW.CNF", "kept");
            })
          .then([](const Layout& f) { return append_only(f / "NEW.CNF"); })
          .on_a_read_only_mount(),
      State("read-only mount, folder not writable",
            [](const Layout& f) {
              release_3(f);
              f.mode(".", 0555);
            })
          .on_a_read_only_mount(),
      State("read-only mount, NEW.CNF there",
            [](const Layout& f) {
              release_3(f);
              f.write("NEW.CNF", "kept");
            })
          .on_a_read_only_mount(),
      State("read-only file system", release_2).on_a_read_only_mount(),
      State("read-only file system, release 3", release_3).on_a_read_only_mount(),
      State("file size limit of 1 KiB", release_2).with_file_size_limit(1024),
      State("file size limit of 0", release_3).with_file_size_limit(0),
  };
  for (const std::size_t size : {0U, 1U, 1367U, 1368U, 1369U, 2047U, 2048U, 2049U, 5000U}) {
    all.emplace_back("BRAXEL.CNF of " + std::to_string(size) + " bytes", [size](const Layout& f) {
      f.write("BRAXEL.CNF", old_record(size));
      f.write("BRAXEL.XLT", table("\r\n"));
    });
  }
  return all;
}

// What cnfcheck prints of the files in each state, run in the folder: the
// lines for both runs, those only as root (who may read and write it all),
// and those only as the user of no privilege.  The lines about the keys
// and the last line are checked against what the runs then do.
struct Text {
  const char* state;
  std::vector<std::string> lines;
  std::vector<std::string> as_root;
  std::vector<std::string> as_user;
};

// What cnfcheck says of a missing BRAXEL.XLT: which keys of the model's
// releases read it ("only key 1 reads it").  Most states have the line by
// the way; the releases that read a table are the model's to name.
std::string table_missing() {
  std::vector<std::string> keys;
  for (const cnfconv::testing::Release& release : cnfconv::testing::kReleases) {
    if (release.reads_table) {
      keys.emplace_back(1, release.key);
    }
  }
  std::string line =
      keys.size() == 1 ? "BRAXEL.XLT: missing; only key " : "BRAXEL.XLT: missing; only keys ";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    line += (i == 0 ? "" : i + 1 == keys.size() ? " and " : ", ") + keys[i];
  }
  return line + (keys.size() == 1 ? " reads it" : " read it");
}

const std::vector<Text>& texts() {
  const std::string kTableMissing = table_missing();
  // Each line as cnfcheck prints it, whole.
  // clang-format off
  static const std::vector<Text> all = {
    {"release 2.3 sample",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"release 3.1 sample",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"release 3.1 sample with a table",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         "BRAXEL.XLT: 1170 bytes: 256 entries, from lines 1 to 256",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"no BRAXEL.CNF",
     {
         "BRAXEL.CNF: missing",
         "BRAXEL.XLT: 1170 bytes: 256 entries, from lines 1 to 256",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF a link to nothing",
     {
         "BRAXEL.CNF: a symbolic link to the missing 'OLD.CNF'",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF a loop of links",
     {
         "BRAXEL.CNF: cannot be followed: Too many levels of symbolic links (through a symbolic link to 'BRAXEL.CNF')",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF a link through a file",
     {
         "BRAXEL.CNF: cannot be followed: Not a directory (through a symbolic link to 'BRAXEL.XLT/x')",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF unreadable",
     {
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: absent: the run creates it",
     },
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
     },
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1; cnfconv cannot open it (code 5)",
     }},
    {"BRAXEL.CNF read-only",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF a folder",
     {
         "BRAXEL.CNF: a folder, no file",
         "BRAXEL.XLT: 1170 bytes: 256 entries, from lines 1 to 256",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF a socket",
     {
         "BRAXEL.CNF: a socket, no file",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"NEW.CNF there",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: 12 bytes: the run empties and replaces it",
     },
     {},
     {}},
    {"NEW.CNF read-only",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
     },
     {
         "NEW.CNF: 4 bytes: the run empties and replaces it",
     },
     {
         "NEW.CNF: read-only for you: the create fails with code 5",
     }},
    {"NEW.CNF read-only, release 3 file",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
     },
     {
         "NEW.CNF: 4 bytes: the run empties and replaces it",
     },
     {
         "NEW.CNF: read-only for you: the create fails with code 5",
     }},
    {"folder not writable",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
     },
     {
         "NEW.CNF: absent: the run creates it",
     },
     {
         "NEW.CNF: the folder is not writable for you: the create fails with code 5",
     }},
    {"folder not writable, NEW.CNF there",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: 1 byte: the run empties and replaces it",
     },
     {},
     {}},
    {"NEW.CNF a folder",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: a folder: the create fails with code 5",
     },
     {},
     {}},
    {"NEW.CNF a link into a missing folder",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: a symbolic link into a folder that does not exist: the create fails with code 3",
     },
     {},
     {}},
    {"NEW.CNF a link to a missing file",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: a symbolic link to the missing 'made/NEW.CNF': the run creates 'made/NEW.CNF'",
     },
     {},
     {}},
    {"NEW.CNF a loop of links",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: a loop of symbolic links (through a symbolic link to 'NEW.CNF'): the create fails with code 3",
     },
     {},
     {}},
    {"NEW.CNF a hard link of BRAXEL.CNF",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: another name of BRAXEL.CNF: the create fails with code 5",
     },
     {},
     {}},
    {"NEW.CNF a hard link of BRAXEL.CNF, release 3",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: another name of BRAXEL.CNF: the create fails with code 5",
     },
     {},
     {}},
    {"NEW.CNF a symbolic link to BRAXEL.CNF",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: another name of BRAXEL.CNF (through a symbolic link to 'BRAXEL.CNF'): the create fails with code 5",
     },
     {},
     {}},
    {"NEW.CNF a hard link of BRAXEL.XLT",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: another name of BRAXEL.XLT: the create fails with code 5",
     },
     {},
     {}},
    {"NEW.CNF a symbolic link to BRAXEL.XLT",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: another name of BRAXEL.XLT (through a symbolic link to 'BRAXEL.XLT'): the create fails with code 5",
     },
     {},
     {}},
    {"NEW.CNF a chain of links to BRAXEL.XLT",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: another name of BRAXEL.XLT (through a symbolic link to 'A.LNK'): the create fails with code 5",
     },
     {},
     {}},
    {"NEW.CNF a link to a missing BRAXEL.XLT",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: a link to the missing BRAXEL.XLT: the create fails with code 5",
     },
     {},
     {}},
    {"BRAXEL.XLT a link to a missing NEW.CNF",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         "BRAXEL.XLT: a symbolic link to the missing 'NEW.CNF'",
         "NEW.CNF: where the link BRAXEL.XLT leads: the create fails with code 5",
     },
     {},
     {}},
    {"BRAXEL.XLT a link to a missing NEW.CNF, release 2",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: a symbolic link to the missing 'NEW.CNF'",
         "NEW.CNF: where the link BRAXEL.XLT leads: the create fails with code 5",
     },
     {},
     {}},
    {"BRAXEL.CNF a link to NEW.CNF",
     {
         "BRAXEL.CNF: 1368 bytes (through a symbolic link to 'NEW.CNF'): a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: another name of BRAXEL.CNF: the create fails with code 5",
     },
     {},
     {}},
    {"BRAXEL.CNF a link to NEW.CNF, release 3",
     {
         "BRAXEL.CNF: 2048 bytes (through a symbolic link to 'NEW.CNF'): a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: another name of BRAXEL.CNF: the create fails with code 5",
     },
     {},
     {}},
    {"NEW.CNF a link to /dev/null",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: a device, no regular file (through a symbolic link to '/dev/null'): the create fails with code 152",
     },
     {},
     {}},
    {"NEW.CNF a FIFO without a reader",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: a FIFO, no regular file: the create fails with code 152",
     },
     {},
     {}},
    {"NEW.CNF a socket",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: a socket, no regular file: the create fails with code 152",
     },
     {},
     {}},
    {"BRAXEL.XLT missing",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         kTableMissing,
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.XLT a folder",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: a folder, no file",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.XLT unreadable",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "NEW.CNF: absent: the run creates it",
     },
     {
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
     },
     {
         "BRAXEL.XLT: 1411 bytes: cnfconv cannot open it (code 5)",
     }},
    {"BRAXEL.XLT empty",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 0 bytes: no entries; fewer than 256 numbers: the other 256 entries are 0",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.XLT with LF line ends",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 914 bytes: 256 entries, from lines 1 to 256",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.XLT with CR line ends",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 914 bytes: 256 entries, from lines 1 to 256",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.XLT invalid on line 1",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1171 bytes: no entries, then one that is not a number",
         "BRAXEL.XLT:1:1: 'x0' is not a number",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.XLT invalid on line 128",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1178 bytes: 127 entries, from lines 1 to 127, then one that is not a number",
         "BRAXEL.XLT:128:3: '65A' is not a number",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.XLT invalid on line 256",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1171 bytes: 255 entries, from lines 1 to 255, then one that is not a number",
         "BRAXEL.XLT:256:1: '0x41' is not a number",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.XLT invalid on line 200, LF line ends",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 913 bytes: 199 entries, from lines 1 to 199, then one that is not a number",
         "BRAXEL.XLT:200:2: '-' is not a number",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.XLT invalid on line 3, CR line ends",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 923 bytes: 2 entries, from lines 1 to 2, then one that is not a number",
         "BRAXEL.XLT:3:1: '2147483648' is not a number",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.XLT fewer than 256 numbers",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 390 bytes: 100 entries, from lines 1 to 100; fewer than 256 numbers: the other 156 entries are 0",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.XLT with text behind its mark",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 16 bytes: 2 entries, from lines 1 to 2; fewer than 256 numbers: the other 254 entries are 0",
         "BRAXEL.XLT:3:1: the end-of-file mark: the 9 bytes behind it are ignored",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.XLT of 300 lines",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1342 bytes: 256 entries, from lines 1 to 256",
         "BRAXEL.XLT:257: never read from here on: the 256th entry is on line 256",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.XLT a FIFO",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: a FIFO: cnfconv would read what its writer sends; not read here",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.XLT a link to /dev/zero",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: a device: cnfconv would read what it gives; not opened here (through a symbolic link to '/dev/zero')",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF a FIFO",
     {
         "BRAXEL.CNF: a FIFO: cnfconv would read what its writer sends; not read here",
         kTableMissing,
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF a link to /dev/null",
     {
         "BRAXEL.CNF: a device: cnfconv would read what it gives; not opened here (through a symbolic link to '/dev/null')",
         kTableMissing,
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"NEW.CNF a link to the standard output",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: a link into /proc or /sys, or through one of their links: where the create leads cannot be told",
     },
     {},
     {}},
    {"NEW.CNF a link through /proc/self/cwd",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: a link into /proc or /sys, or through one of their links: where the create leads cannot be told",
     },
     {},
     {}},
    {"NEW.CNF a link to a missing file of /proc",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: a link into /proc or /sys, or through one of their links: where the create leads cannot be told",
     },
     {},
     {}},
    {"NEW.CNF a link to a missing file of /sys",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: a link into /proc or /sys, or through one of their links: where the create leads cannot be told",
     },
     {},
     {}},
    {"BRAXEL.XLT a link through /proc/self/cwd",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: cannot be followed: a link into /proc or /sys, or through one of their links (through a symbolic link to '/proc/self/cwd/TABLE.XLT')",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF a symbolic link to a record",
     {
         "BRAXEL.CNF: 2048 bytes (through a symbolic link to 'OLD.CNF'): a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF an unreadable FIFO",
     {
         kTableMissing,
         "NEW.CNF: absent: the run creates it",
     },
     {
         "BRAXEL.CNF: a FIFO: cnfconv would read what its writer sends; not read here",
     },
     {
         "BRAXEL.CNF: a FIFO: cnfconv cannot open it (code 5)",
     }},
    {"NEW.CNF and BRAXEL.XLT links to one name in two folders",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.XLT: a symbolic link to the missing 'b/X'",
         "NEW.CNF: a symbolic link to the missing 'a/X': the run creates 'a/X'",
     },
     {},
     {}},
    {"NEW.CNF behind 40 links",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: a symbolic link to the missing 'd/N1': the run creates 'd/MADE.CNF'",
     },
     {},
     {}},
    {"NEW.CNF behind 42 links",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: a loop of symbolic links (through a symbolic link to 'd/N1'): the create fails with code 3",
     },
     {},
     {}},
    {"NEW.CNF append-only",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: immutable or append-only: the create fails with code 5",
     },
     {},
     {}},
    {"an append-only folder, NEW.CNF a link to a missing BRAXEL.XLT",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: a link to the missing BRAXEL.XLT: the create fails with code 5",
     },
     {},
     {}},
    {"a sticky folder everyone can write, NEW.CNF a link of another user",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: a symbolic link of another user in a shared folder (through a symbolic link to 'MADE.CNF'): the create fails with code 5",
     },
     {},
     {}},
    {"read-only mount, NEW.CNF append-only",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: immutable or append-only: the create fails with code 5",
     },
     {},
     {}},
    {"read-only mount, folder not writable",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         kTableMissing,
         "NEW.CNF: on a read-only file system: the create fails with code 150",
     },
     {},
     {}},
    {"read-only mount, NEW.CNF there",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: on a read-only file system: the create fails with code 150",
     },
     {},
     {}},
    {"read-only file system",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: on a read-only file system: the create fails with code 150",
     },
     {},
     {}},
    {"read-only file system, release 3",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: on a read-only file system: the create fails with code 150",
     },
     {},
     {}},
    {"file size limit of 1 KiB",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1411 bytes: 256 entries, from lines 1 to 259",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"file size limit of 0",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"/Ty₧\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         kTableMissing,
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF of 0 bytes",
     {
         "BRAXEL.CNF: 0 bytes: no key reads a whole record, and it matches neither release",
         "BRAXEL.XLT: 1170 bytes: 256 entries, from lines 1 to 256",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF of 1 bytes",
     {
         "BRAXEL.CNF: 1 byte: no key reads a whole record, and it matches neither release",
         "BRAXEL.XLT: 1170 bytes: 256 entries, from lines 1 to 256",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF of 1367 bytes",
     {
         "BRAXEL.CNF: 1367 bytes: no key reads a whole record, and it matches neither release",
         "BRAXEL.XLT: 1170 bytes: 256 entries, from lines 1 to 256",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF of 1368 bytes",
     {
         "BRAXEL.CNF: 1368 bytes: a release 2.0 to 2.3 record: press 1",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1170 bytes: 256 entries, from lines 1 to 256",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF of 1369 bytes",
     {
         "BRAXEL.CNF: 1369 bytes: key 1 reads a whole record, key 2 does not, and it matches neither release",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1170 bytes: 256 entries, from lines 1 to 256",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF of 2047 bytes",
     {
         "BRAXEL.CNF: 2047 bytes: key 1 reads a whole record, key 2 does not, and it matches neither release",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.XLT: 1170 bytes: 256 entries, from lines 1 to 256",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF of 2048 bytes",
     {
         "BRAXEL.CNF: 2048 bytes: a release 3.0 to 3.1 record: press 2",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         "BRAXEL.XLT: 1170 bytes: 256 entries, from lines 1 to 256",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF of 2049 bytes",
     {
         "BRAXEL.CNF: 2049 bytes: keys 1 and 2 read a whole record, and it matches neither release",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         "BRAXEL.XLT: 1170 bytes: 256 entries, from lines 1 to 256",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
    {"BRAXEL.CNF of 5000 bytes",
     {
         "BRAXEL.CNF: 5000 bytes: keys 1 and 2 read a whole record, and it matches neither release",
         "BRAXEL.CNF: key 1 reads the version \"2.3\"",
         "BRAXEL.CNF: key 2 reads the version \"3.1\"",
         "BRAXEL.XLT: 1170 bytes: 256 entries, from lines 1 to 256",
         "NEW.CNF: absent: the run creates it",
     },
     {},
     {}},
  };
  // clang-format on
  return all;
}

// The program's command line, run so that the folder lies on a read-only
// mount of its own when asked: a mount namespace of the program's own,
// made as root, the program then run as the user when one is given.
std::vector<std::string> command(const State& state, const fs::path& folder,
                                 std::vector<std::string> argv, std::optional<uid_t> user) {
  if (!state.read_only_mount) {
    return argv;
  }
  std::vector<std::string> wrapped = {
      "/usr/bin/unshare", "-m", "--",
      "/bin/sh",          "-c", R"(mount -o bind,ro "$0" "$0" && cd "$0" && exec "$@")",
      folder.string()};
  if (user) {
    const std::string id = std::to_string(*user);
    wrapped.insert(wrapped.end(),
                   {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"});
  }
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

// Whether a program may be given a read-only mount of a folder here: it
// needs root, and a system that lets root make mount namespaces.
bool read_only_mounts_work() {
  static const bool work = [] {
    const Scratch scratch;
    const Ran probe = run_program(
        {"/usr/bin/unshare", "-m", "--", "/bin/sh", "-c",
         R"(mount -o bind,ro "$0" "$0" && ! touch "$0/x" 2>/dev/null)", scratch.path().string()},
        {});
    return probe.status == 0;
  }();
  return work;
}

// The two programs where a user of no privilege may run them: the build
// folder may lie where only root can enter (/root, a folder of mktemp).
class Programs {
 public:
  Programs() {
    for (const fs::path program : {kCheck, kConvert}) {
      fs::copy_file(program, scratch_.path() / program.filename());
      fs::permissions(scratch_.path() / program.filename(),
                      fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
  }
  [[nodiscard]] std::string check(bool for_user) const {
    return for_user ? (scratch_.path() / fs::path(kCheck).filename()).string() : kCheck;
  }
  [[nodiscard]] std::string convert(bool for_user) const {
    return for_user ? (scratch_.path() / fs::path(kConvert).filename()).string() : kConvert;
  }

 private:
  Scratch scratch_;
};

const Programs& programs() {
  static const Programs copies;
  return copies;
}

// The bytes base64 stands for (RFC 4648).
std::string from_base64(const std::string& text) {
  constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t digit = kDigits.find(c);
    if (digit == std::string_view::npos) {
      break;  // the padding
    }
    bits = (bits << 6U) | static_cast<unsigned>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> static_cast<unsigned>(count)) & 0xFFU);
    }
  }
  return bytes;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::string last_screen_line(std::string screen) {
  if (screen.ends_with("\r\n")) {
    screen.resize(screen.size() - 2);
  }
  const std::size_t end = screen.rfind("\r\n");
  return end == std::string::npos ? screen : screen.substr(end + 2);
}

// What NEW.CNF is, without following it, and its size when it leads to a
// file.
std::string what_is(const fs::path& path) {
  std::error_code error;
  const fs::file_status own = fs::symlink_status(path, error);
  if (!fs::exists(own)) {
    return "absent";
  }
  std::string what = fs::is_symlink(own) ? "link to " + fs::read_symlink(path).string() : "";
  const fs::file_status st = fs::status(path, error);
  if (fs::is_regular_file(st)) {
    what += " file of " + std::to_string(fs::file_size(path));
  } else if (fs::is_directory(st)) {
    what += " folder";
  } else if (fs::exists(st)) {
    what += " other";
  }
  return what;
}

std::optional<std::uintmax_t> new_size(const fs::path& folder) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(folder / "NEW.CNF", error);
  return error ? std::nullopt : std::optional(size);
}

// What the text says of a key's run, from what the run did.
std::string key_line(const std::string& key, const Ran& run, const std::string& report) {
  std::string ending =
      report.empty() ? "" : report + " (status " + std::to_string(run.status) + ")";
  if (report.empty()) {
    ending = run.status == 0   ? "completed (status 0)"
             : run.status == 1 ? "File BRAXEL.XLT was not found.  Aborted. (status 1)"
                               : "interrupted (status 255)";
  }
  return "key " + key + ": " + ending;
}

struct Case {
  State state;
  std::optional<uid_t> user;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.state.name; }

void check_state(const State& state, std::optional<uid_t> user) {
  if (state.read_only_mount && !read_only_mounts_work()) {
    GTEST_SKIP() << "no read-only mount can be made here (it needs root and mount namespaces)";
  }
  const bool as_user = user.has_value();
  const std::string check_program = programs().check(as_user);
  const std::string convert_program = programs().convert(as_user);
  RunSettings settings;
  settings.user = state.read_only_mount ? std::nullopt : user;
  settings.file_size_limit = state.file_size_limit;
  const bool waits = state.waits == State::Waits::kAlways ||
                     (state.waits == State::Waits::kAsRoot && !as_user && ::geteuid() == 0);

  const Scratch checked;
  const Layout folder(checked.path() / "folder");
  fs::create_directory(folder.folder());
  state.arrange(folder);
  if (user) {
    folder.own(*user);
  }
  if (state.after && !state.after(folder)) {
    GTEST_SKIP() << "the file system here cannot be set up so (chattr, chown)";
  }
  const std::string before = snapshot(folder.folder());
  const Ran check = run_program(
      command(state, folder.folder(), {check_program, "--json", folder.folder().string()}, user),
      settings);
  ASSERT_FALSE(check.timed_out) << "cnfcheck waited";
  EXPECT_TRUE(check.status == 0 || check.status == 1) << check.status << " " << check.err;
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(snapshot(folder.folder()), before) << "cnfcheck changed the folder";
  ASSERT_TRUE(check.out.ends_with('\n'));
  ASSERT_EQ(check.out.find('\n'), check.out.size() - 1) << "one line per folder";
  EXPECT_EQ(cnfconv::testing::json_field_faults(check.out, kCheckFields, false),
            std::vector<std::string>{});
  // Not const: a member that is missing reads as null.
  nlohmann::json json = nlohmann::json::parse(check.out, nullptr, false);
  ASSERT_TRUE(json.is_object()) << check.out;
  EXPECT_EQ(json["converts"] == true || json["braxel_cnf"]["release"] == "3.1a", check.status == 0);
  EXPECT_EQ(from_base64(text_of(json["folder_base64"])), folder.folder().string());

  // The same, as text, run in the folder without naming it.
  RunSettings here = settings;
  here.folder = folder.folder();
  const Ran text = run_program(command(state, folder.folder(), {check_program}, user), here);
  EXPECT_EQ(snapshot(folder.folder()), before) << "cnfcheck changed the folder";
  const std::vector<std::string> lines = lines_of(text.out);
  ASSERT_FALSE(lines.empty()) << text.err;
  EXPECT_EQ(lines.back(), text_of(json["reason"]));
  const auto told = std::find_if(texts().begin(), texts().end(),
                                 [&state](const Text& t) { return t.state == state.name; });
  ASSERT_NE(told, texts().end()) << "no text for the state";
  std::vector<std::string> wanted = told->lines;
  const std::vector<std::string>& own = as_user ? told->as_user : told->as_root;
  wanted.insert(wanted.end(), own.begin(), own.end());
  for (const std::string& line : wanted) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
        << "no line \"" << line << "\" in:\n"
        << text.out;
  }

  nlohmann::json& open = json["braxel_cnf"]["open_code"];
  const int open_code = open.is_number() ? open.get<int>() : 0;
  for (const cnfconv::testing::Release& release : cnfconv::testing::kReleases) {
    const std::string key(1, release.key);
    SCOPED_TRACE("key " + key);
    nlohmann::json& told = json["keys"][key];
    if (told["end"] == "depends") {
      EXPECT_TRUE(waits) << check.out;
      EXPECT_TRUE(told["status"].is_null());
      continue;
    }
    EXPECT_FALSE(waits && key == text_of(json["key"])) << check.out;
    const Scratch converted;
    const Layout copy(converted.path() / "folder");
    fs::create_directory(copy.folder());
    state.arrange(copy);
    if (user) {
      copy.own(*user);
    }
    if (state.after) {
      ASSERT_TRUE(state.after(copy));
    }
    const std::string new_before = what_is(copy / "NEW.CNF");
    RunSettings in_copy = settings;
    in_copy.folder = copy.folder();
    in_copy.input = key;
    const Ran run = run_program(command(state, copy.folder(), {convert_program}, user), in_copy);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(told["status"], run.status) << check.out;
    if (open_code != 0) {
      EXPECT_EQ(run.status, open_code) << "BRAXEL.CNF does not open: " << check.out;
    }
    std::string report = run.out;
    if (report.ends_with("\r\n")) {
      report.resize(report.size() - 2);
    }
    EXPECT_EQ(report, text_of(told["report"]));
    EXPECT_EQ(told["report"].is_null(), run.out.empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(), key_line(key, run, report)), lines.end())
        << text.out;
    EXPECT_EQ(last_screen_line(run.err), text_of(told["last_line"])) << run.err;
    const std::string new_state = text_of(told["new_cnf"]);
    const std::optional<std::uintmax_t> size = new_size(copy.folder());
    if (new_state == "untouched") {
      EXPECT_EQ(what_is(copy / "NEW.CNF"), new_before);
    } else if (new_state == "empty") {
      EXPECT_EQ(size, 0U);
    } else if (new_state == "partial") {
      EXPECT_TRUE(size && *size > 0 && *size < 3072) << what_is(copy / "NEW.CNF");
    } else {
      EXPECT_EQ(new_state, "complete");
      EXPECT_EQ(size, 3072U);
    }
  }
}

std::vector<Case> cases(std::optional<uid_t> user) {
  std::vector<Case> all;
  for (const State& state : states()) {
    all.push_back({state, user});
  }
  return all;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char c : info.param.state.name) {
    name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
  }
  return name;
}

class FolderStates : public ::testing::TestWithParam<Case> {};

// For each folder state and both keys, what cnfcheck tells must be what
// the real cnfconv then does.  As root, every permission is granted: the
// states run once more as a user of no privilege, who owns the folder.
TEST_P(FolderStates, CnfcheckTellsWhatCnfconvThenDoes) {
  if (GetParam().user && ::geteuid() != 0) {
    GTEST_SKIP() << "not root: the states already ran as a user";
  }
  check_state(GetParam().state, GetParam().user);
}

INSTANTIATE_TEST_SUITE_P(AsStarted, FolderStates, ::testing::ValuesIn(cases(std::nullopt)),
                         case_name);
INSTANTIATE_TEST_SUITE_P(AsAUser, FolderStates, ::testing::ValuesIn(cases(kNobody)), case_name);

}  // namespace
}  // namespace cnfconv::check::testing
