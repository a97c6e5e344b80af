// One table of folder states, run against every port of the folder: the
// folder of the system the tests run on (open_folder(): Linux's, or
// Windows' under Wine), and the folder in memory as MS-DOS and as Linux
// have one.  A new port is done when it keeps to the table: the look, the
// run's files, the changes, and the foresight of each change, which must
// agree with the change itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "conversion/folder.h"
#include "platform/memory/memory_folder.h"

namespace cnfconv::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, std::string>;

Bytes bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// A port under test: a folder of it, laid out with the files, and what
// the folder holds afterwards, as its own system tells it.
class Port {
 public:
  Port() = default;
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  virtual ~Port() = default;
  virtual Folder& lay_out(const Files& files) = 0;
  [[nodiscard]] virtual Files files() const = 0;
  // What kind of system the port stands for.
  [[nodiscard]] virtual bool case_sensitive() const = 0;
  // The run's create of an existing name replaces it (else: a file of the
  // port's own, as the web page's).
  [[nodiscard]] virtual bool replaces() const = 0;
};

// The folder of the system the tests run on, in a scratch folder.
class SystemPort final : public Port {
 public:
  SystemPort() {
    path_ =
        fs::temp_directory_path() /
        ("port-states-" + std::to_string(std::hash<std::string>{}(
                              ::testing::UnitTest::GetInstance()->current_test_info()->name())));
    fs::remove_all(path_);
  }
  ~SystemPort() override {
    folder_.reset();
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Folder& lay_out(const Files& files) override {
    folder_.reset();
    fs::remove_all(path_);
    fs::create_directories(path_);
    for (const auto& [name, text] : files) {
      std::ofstream(path_ / name, std::ios::binary) << text;
    }
    folder_ = open_folder(path_.string());
    return *folder_;
  }
  [[nodiscard]] Files files() const override {
    Files out;
    for (const auto& entry : fs::directory_iterator(path_)) {
      std::ifstream in(entry.path(), std::ios::binary);
      out[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return out;
  }
  [[nodiscard]] bool case_sensitive() const override {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
  }
  [[nodiscard]] bool replaces() const override { return true; }

 private:
  fs::path path_;
  std::unique_ptr<Folder> folder_;
};

// The folder in memory, with the settings given.
class MemoryPort final : public Port {
 public:
  explicit MemoryPort(platform::MemoryFolder::Settings settings) : settings_(settings) {}
  Folder& lay_out(const Files& files) override {
    folder_ = std::make_unique<platform::MemoryFolder>(settings_);
    for (const auto& [name, text] : files) {
      folder_->put(name, bytes_of(text));
    }
    return *folder_;
  }
  [[nodiscard]] Files files() const override {
    Files out;
    for (const auto& [name, held] : folder_->contents()) {
      out[name] = {held.begin(), held.end()};
    }
    return out;
  }
  [[nodiscard]] bool case_sensitive() const override { return settings_.case_sensitive; }
  [[nodiscard]] bool replaces() const override { return false; }

 private:
  platform::MemoryFolder::Settings settings_;
  std::unique_ptr<platform::MemoryFolder> folder_;
};

std::string read_through(const ReadFile& file) {
  Bytes buffer(4096);
  const TransferResult read = file.read_all(buffer);
  return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read.count)};
}

std::string run_read(FileSystem& files, FileHandle handle) {
  Bytes buffer(4096);
  const TransferResult read = read_all(files, handle, buffer);
  return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read.count)};
}

class PortStates : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::string& which = GetParam();
    if (which == "System") {
      port_ = std::make_unique<SystemPort>();
    } else if (which == "MemoryAsMsDos") {
      port_ = std::make_unique<MemoryPort>(platform::MemoryFolder::Settings{});
    } else {
      port_ = std::make_unique<MemoryPort>(platform::MemoryFolder::Settings{true, true});
    }
  }
  std::unique_ptr<Port> port_;
};

// The look: what a name leads to, and a file read as the run reads it.
TEST_P(PortStates, TheLookTellsWhatANameLeadsTo) {
  Folder& folder = port_->lay_out({{"BRAXEL.CNF", "hello"}});
  EXPECT_EQ(folder.problem(), "");
  const NameFacts there = folder.facts("BRAXEL.CNF");
  EXPECT_EQ(there.kind, FileKind::kRegular);
  EXPECT_EQ(there.size, 5U);
  EXPECT_EQ(folder.facts("BRAXEL.XLT").kind, FileKind::kMissing);
  EXPECT_EQ(folder.facts("braxel.cnf").kind,
            port_->case_sensitive() ? FileKind::kMissing : FileKind::kRegular);
  const OpenPrediction opened = folder.foresee_open("BRAXEL.CNF");
  ASSERT_EQ(opened.way, OpenPrediction::Way::kOpened);
  EXPECT_EQ(opened.id, there.id);
  EXPECT_EQ(opened.file.size(), 5U);
  EXPECT_EQ(read_through(opened.file), "hello");
  const OpenPrediction missing = folder.foresee_open("BRAXEL.XLT");
  EXPECT_EQ(missing.way, OpenPrediction::Way::kFailed);
  EXPECT_EQ(missing.failure, code::kFileNotFound);
  EXPECT_EQ(port_->files(), (Files{{"BRAXEL.CNF", "hello"}}));
}

// The run's files: an open, and the create of NEW.CNF as the run makes it.
TEST_P(PortStates, TheRunsFilesOpenCreateAndWrite) {
  Folder& folder = port_->lay_out({{"BRAXEL.CNF", "hello"}, {"NEW.CNF", "an older one"}});
  const OpenResult old = folder.open_read("BRAXEL.CNF");
  ASSERT_GE(old.handle, 0);
  EXPECT_EQ(run_read(folder, old.handle), "hello");
  EXPECT_EQ(folder.open_read("BRAXEL.XLT").failure, code::kFileNotFound);
  EXPECT_EQ(folder.predict_create("NEW.CNF", {}).way,
            port_->replaces() ? CreatePrediction::Way::kReplaces : CreatePrediction::Way::kCreates);
  const OpenResult made = folder.create("NEW.CNF", {old.handle, "BRAXEL.XLT"});
  ASSERT_GE(made.handle, 0);
  const Bytes record = bytes_of("abc");
  EXPECT_EQ(folder.write(made.handle, record).count, 3U);
  EXPECT_EQ(folder.close(made.handle), code::kNone);
  EXPECT_EQ(folder.close(old.handle), code::kNone);
  EXPECT_EQ(port_->files(), (Files{{"BRAXEL.CNF", "hello"}, {"NEW.CNF", "abc"}}));
}

// The create never cuts the file the run reads, nor the table it opens
// later, and foretells that so.
TEST_P(PortStates, TheCreateRefusesTheFilesTheRunReads) {
  Folder& folder = port_->lay_out({{"BRAXEL.CNF", "hello"}, {"BRAXEL.XLT", "1"}});
  const OpenPrediction looked = folder.foresee_open("BRAXEL.CNF");
  const CreatePrediction same =
      folder.predict_create("BRAXEL.CNF", {&looked.id, "BRAXEL.CNF", "BRAXEL.XLT"});
  EXPECT_EQ(same.way, CreatePrediction::Way::kRefused);
  EXPECT_EQ(same.failure, code::kAccessDenied);
  EXPECT_EQ(same.reason, "another name of BRAXEL.CNF");
  EXPECT_EQ(folder.predict_create("BRAXEL.XLT", {&looked.id, "BRAXEL.CNF", "BRAXEL.XLT"}).way,
            CreatePrediction::Way::kRefused);
  const OpenResult old = folder.open_read("BRAXEL.CNF");
  EXPECT_EQ(folder.create("BRAXEL.CNF", {old.handle, "BRAXEL.XLT"}).failure, code::kAccessDenied);
  EXPECT_EQ(folder.create("BRAXEL.XLT", {old.handle, "BRAXEL.XLT"}).failure, code::kAccessDenied);
  (void)folder.close(old.handle);
  EXPECT_EQ(port_->files(), (Files{{"BRAXEL.CNF", "hello"}, {"BRAXEL.XLT", "1"}}));
}

// A made file never takes a name in use; once written, synced and
// closed, it holds its bytes under its name.
TEST_P(PortStates, AMadeFileIsNewAndHoldsWhatWasWritten) {
  Folder& folder = port_->lay_out({{"BRAXEL.CNF", "hello"}});
  const ReadFile none;
  EXPECT_EQ(folder.make_file("BRAXEL.CNF", none).change.failure, Change::Failure::kExists);
  EXPECT_TRUE(folder.foresee_make("BRAXEL.$$$").done());
  const MadeFile made = folder.make_file("BRAXEL.$$$", none);
  ASSERT_TRUE(made.change.done()) << made.change.problem;
  EXPECT_EQ(folder.write_made(made.handle, bytes_of("new")).count, 3U);
  EXPECT_TRUE(folder.sync_made(made.handle).done());
  EXPECT_TRUE(folder.close_made(made.handle).done());
  EXPECT_EQ(folder.facts("BRAXEL.$$$").id, made.id);
  EXPECT_EQ(port_->files(), (Files{{"BRAXEL.$$$", "new"}, {"BRAXEL.CNF", "hello"}}));
}

// Each change as its foresight says, and only while each name is still
// the file it named.
TEST_P(PortStates, EachChangeAsItsForesightSays) {
  Folder& folder = port_->lay_out({{"A.CNF", "a"}, {"B.CNF", "b"}});
  const Named a{"A.CNF", folder.facts("A.CNF").id};
  const Named b{"B.CNF", folder.facts("B.CNF").id};
  const Named a_as_b{"B.CNF", a.id};
  struct Step {
    std::string what;
    std::function<Change()> foresee;
    std::function<Change()> change;
    Change::Failure expected;
  };
  const std::vector<Step> steps = {
      {"a rename over a name in use", [&] { return folder.foresee_rename(a, "B.CNF"); },
       [&] { return folder.rename(a, "B.CNF"); }, Change::Failure::kExists},
      {"a replace of a name that is another file by now",
       [&] { return folder.foresee_replace(a, a_as_b); }, [&] { return folder.replace(a, a_as_b); },
       Change::Failure::kChanged},
      {"a removal of a name that is another file by now",
       [&] { return folder.foresee_remove(a_as_b); }, [&] { return folder.remove(a_as_b); },
       Change::Failure::kChanged},
      {"a rename to a free name", [&] { return folder.foresee_rename(a, "C.CNF"); },
       [&] { return folder.rename(a, "C.CNF"); }, Change::Failure::kNone},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const Change foreseen = step.foresee();
    const Change made = step.change();
    EXPECT_EQ(foreseen.failure, step.expected) << foreseen.problem;
    EXPECT_EQ(made.failure, step.expected) << made.problem;
  }
  EXPECT_EQ(port_->files(), (Files{{"B.CNF", "b"}, {"C.CNF", "a"}}));
  const Named c{"C.CNF", a.id};
  EXPECT_TRUE(folder.foresee_replace(c, b).done());
  ASSERT_TRUE(folder.replace(c, b).done());
  EXPECT_EQ(port_->files(), (Files{{"B.CNF", "a"}}));
  const Named now{"B.CNF", a.id};
  EXPECT_TRUE(folder.foresee_remove(now).done());
  ASSERT_TRUE(folder.remove(now).done());
  EXPECT_EQ(port_->files(), Files{});
}

// A second name where the port's system has them, and none where a file
// has one name only: as foreseen either way.
TEST_P(PortStates, ASecondNameOrNoneAsForeseen) {
  Folder& folder = port_->lay_out({{"BRAXEL.CNF", "old"}});
  const Named cnf{"BRAXEL.CNF", folder.facts("BRAXEL.CNF").id};
  const Change foreseen = folder.foresee_link(cnf, "BRAXEL.OLD");
  const Change linked = folder.link(cnf, "BRAXEL.OLD");
  EXPECT_EQ(foreseen.failure, linked.failure) << foreseen.problem << " / " << linked.problem;
  if (linked.done()) {
    EXPECT_EQ(folder.facts("BRAXEL.OLD").id, cnf.id);
    EXPECT_EQ(port_->files(), (Files{{"BRAXEL.CNF", "old"}, {"BRAXEL.OLD", "old"}}));
    EXPECT_EQ(folder.link(cnf, "BRAXEL.OLD").failure, Change::Failure::kExists);
  } else {
    EXPECT_EQ(linked.failure, Change::Failure::kNoHardLinks) << linked.problem;
    EXPECT_EQ(port_->files(), (Files{{"BRAXEL.CNF", "old"}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Ports, PortStates,
                         ::testing::Values("System", "MemoryAsMsDos", "MemoryAsLinux"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
}  // namespace cnfconv::testing
