// For each folder state and both keys, what cnfcheck --json tells must be
// what the real cnfconv then does in a folder laid out the same way: the
// same exit status, the same report and the same last line on the screen,
// and NEW.CNF left as told.  cnfcheck leaves the folder as it found it,
// down to the times.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "folder_snapshot.h"
#include "run_program.h"
#include "scratch.h"

namespace cnfconv::check::testing {
namespace {

namespace fs = std::filesystem;

const std::string kCheck = CNFCHECK_PROGRAM;
const std::string kConvert = CNFCONV_PROGRAM;
constexpr uid_t kNobody = 65534;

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
  // A key's run reads a FIFO or a device: cnfcheck says "depends".
  State waiting() const {
    State state = *this;
    state.waits = true;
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

  std::string name;
  std::function<void(const Layout&)> arrange;
  bool waits = false;
  bool read_only_mount = false;
  std::optional<unsigned long> file_size_limit;
};

void release_2(const Layout& f) { f.sample("2.3"); }
void release_3(const Layout& f) { f.sample("3.1"); }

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

// The program's command line, run so that the folder lies on a read-only
// mount of its own when asked: a mount namespace of the program's own.
std::vector<std::string> command(const State& state, const fs::path& folder,
                                 std::vector<std::string> argv) {
  if (!state.read_only_mount) {
    return argv;
  }
  std::vector<std::string> wrapped = {
      "/usr/bin/unshare", "-m", "--",
      "/bin/sh",          "-c", R"(mount -o bind,ro "$0" "$0" && cd "$0" && exec "$@")",
      folder.string()};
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

void check_state(const State& state, std::optional<uid_t> user) {
  SCOPED_TRACE(state.name + (user ? " (as user " + std::to_string(*user) + ")" : ""));
  if (state.read_only_mount && !read_only_mounts_work()) {
    std::cout << "skipped here, for want of a read-only mount: " << state.name << "\n";
    return;
  }
  RunSettings settings;
  settings.user = user;
  settings.file_size_limit = state.file_size_limit;

  const Scratch checked;
  const Layout folder(checked.path() / "folder");
  fs::create_directory(folder.folder());
  state.arrange(folder);
  if (user) {
    folder.own(*user);
  }
  const std::string before = snapshot(folder.folder());
  const Ran check = run_program(
      command(state, folder.folder(), {kCheck, "--json", folder.folder().string()}), settings);
  ASSERT_FALSE(check.timed_out) << "cnfcheck waited";
  EXPECT_TRUE(check.status == 0 || check.status == 1) << check.status << " " << check.err;
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(snapshot(folder.folder()), before) << "cnfcheck changed the folder";
  ASSERT_TRUE(check.out.ends_with('\n'));
  ASSERT_EQ(check.out.find('\n'), check.out.size() - 1) << "one line per folder";
  // Not const: a member that is missing reads as null.
  nlohmann::json json = nlohmann::json::parse(check.out, nullptr, false);
  ASSERT_TRUE(json.is_object()) << check.out;
  EXPECT_EQ(json["converts"] == true, check.status == 0);

  for (const std::string key : {"1", "2"}) {
    SCOPED_TRACE("key " + key);
    nlohmann::json& told = json["keys"][key];
    if (told["end"] == "depends") {
      EXPECT_TRUE(state.waits) << check.out;
      EXPECT_TRUE(told["status"].is_null());
      continue;
    }
    EXPECT_FALSE(state.waits && key == text_of(json["key"])) << check.out;
    const Scratch converted;
    const Layout copy(converted.path() / "folder");
    fs::create_directory(copy.folder());
    state.arrange(copy);
    if (user) {
      copy.own(*user);
    }
    const std::string new_before = what_is(copy / "NEW.CNF");
    RunSettings in_copy = settings;
    in_copy.folder = copy.folder();
    in_copy.input = key;
    const Ran run = run_program(command(state, copy.folder(), {kConvert}), in_copy);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(told["status"], run.status) << check.out;
    std::string report = run.out;
    if (report.ends_with("\r\n")) {
      report.resize(report.size() - 2);
    }
    EXPECT_EQ(report, text_of(told["report"]));
    EXPECT_EQ(told["report"].is_null(), run.out.empty());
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

TEST(FolderStates, CnfcheckTellsWhatCnfconvThenDoes) {
  for (const State& state : states()) {
    check_state(state, std::nullopt);
  }
}

// As root, every permission is granted: the same states once more as a
// user of no privilege, who owns the folder.
TEST(FolderStates, CnfcheckTellsWhatCnfconvThenDoesForAUser) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the cases above already ran as a user";
  }
  for (const State& state : states()) {
    if (!state.read_only_mount) {
      check_state(state, kNobody);
    }
  }
}

}  // namespace
}  // namespace cnfconv::check::testing
