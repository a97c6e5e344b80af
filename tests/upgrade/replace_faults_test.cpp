// The replace sequence in memory: every change call failing in turn, and
// the folder as a process killed after each change would leave it.  At
// every instant BRAXEL.CNF holds the old record or the whole new one, and
// once it holds the new one BRAXEL.OLD holds the old one; a failed run
// leaves the folder as it was and says why; the next run finishes the job.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "memory_folder.h"
#include "upgrade/folder_upgrade.h"
#include "upgrade/outcome_output.h"

namespace cnfconv::upgrade::testing {
namespace {

Bytes sample(const std::string& path) {
  std::ifstream in(std::string(CNFCONV_SAMPLES_DIR) + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Sample {
  std::string release;
  Bytes old;
  Bytes table;  // empty: none in the folder
  Bytes converted;
};

const Sample kRelease23{"2.3", sample("2.3/BRAXEL.CNF"), sample("2.3/BRAXEL.XLT"),
                        sample("2.3/expected-NEW.CNF")};
const Sample kRelease31{"3.1", sample("3.1/BRAXEL.CNF"), {}, sample("3.1/expected-NEW.CNF")};

void lay_out(MemoryFolder& folder, const Sample& s) {
  folder.put("BRAXEL.CNF", s.old);
  if (!s.table.empty()) {
    folder.put("BRAXEL.XLT", s.table);
  }
}

std::map<std::string, Bytes> before(const Sample& s) {
  std::map<std::string, Bytes> files{{"BRAXEL.CNF", s.old}};
  if (!s.table.empty()) {
    files["BRAXEL.XLT"] = s.table;
  }
  return files;
}

std::map<std::string, Bytes> after(const Sample& s) {
  std::map<std::string, Bytes> files = before(s);
  files["BRAXEL.CNF"] = s.converted;
  files["BRAXEL.OLD"] = s.old;
  return files;
}

// The invariant, of the folder as it stands.
void expect_invariant(const std::map<std::string, Bytes>& files, const Sample& s) {
  ASSERT_TRUE(files.contains("BRAXEL.CNF"));
  const Bytes& cnf = files.at("BRAXEL.CNF");
  EXPECT_TRUE(cnf == s.old || cnf == s.converted) << cnf.size() << " bytes";
  if (cnf == s.converted) {
    ASSERT_TRUE(files.contains("BRAXEL.OLD"));
    EXPECT_EQ(files.at("BRAXEL.OLD"), s.old);
  }
}

struct Case {
  const Sample* sample;
  bool hard_links;
};

class ReplaceFaults : public ::testing::TestWithParam<Case> {};

TEST_P(ReplaceFaults, CleanRunThenSecondRunChangesNothing) {
  const Sample& s = *GetParam().sample;
  MemoryFolder folder(GetParam().hard_links);
  lay_out(folder, s);
  const FolderOutcome first = upgrade_folder(folder, {});
  EXPECT_EQ(first.action, Action::kUpgraded) << first.reason;
  EXPECT_EQ(first.status, 0);
  EXPECT_TRUE(first.backup);
  EXPECT_EQ(folder.contents(), after(s));
  const FolderOutcome second = upgrade_folder(folder, {});
  EXPECT_EQ(second.action, Action::kAlready);
  EXPECT_EQ(folder.contents(), after(s));
}

TEST_P(ReplaceFaults, EachCallFailingInTurn) {
  const Sample& s = *GetParam().sample;
  MemoryFolder clean(GetParam().hard_links);
  lay_out(clean, s);
  ASSERT_EQ(upgrade_folder(clean, {}).action, Action::kUpgraded);
  const std::vector<MemoryFolder::Call> calls = clean.calls();
  ASSERT_GE(calls.size(), 7U);
  for (std::size_t n = 0; n < calls.size(); ++n) {
    SCOPED_TRACE("call " + std::to_string(n) + " fails");
    MemoryFolder folder(GetParam().hard_links);
    lay_out(folder, s);
    folder.fail_call(n);
    folder.after_change = [&s](const MemoryFolder& f) { expect_invariant(f.contents(), s); };
    const FolderOutcome outcome = upgrade_folder(folder, {});
    switch (calls[n]) {
      case MemoryFolder::Call::kLock:
        // A file system without locks: the steps go on without one.
        EXPECT_EQ(outcome.action, Action::kUpgraded);
        EXPECT_EQ(folder.contents(), after(s));
        break;
      case MemoryFolder::Call::kSyncFolder:
        EXPECT_EQ(outcome.action, Action::kFailed);
        EXPECT_NE(outcome.reason.find("synced"), std::string::npos) << outcome.reason;
        EXPECT_EQ(folder.contents(), after(s));
        break;
      default:
        EXPECT_EQ(outcome.action, Action::kFailed);
        EXPECT_FALSE(outcome.reason.empty());
        EXPECT_EQ(folder.contents(), before(s)) << outcome.reason;
        break;
    }
    folder.fail_call(SIZE_MAX);
    const FolderOutcome again = upgrade_folder(folder, {});
    EXPECT_TRUE(again.action == Action::kUpgraded || again.action == Action::kAlready);
    EXPECT_EQ(folder.contents(), after(s));
  }
}

// A step that fails, and then a removal that would put the folder back:
// the removal's failure is told too, and the next run tidies up.
TEST_P(ReplaceFaults, ARemovalThatFailsAfterAFailedStepIsTold) {
  const Sample& s = *GetParam().sample;
  MemoryFolder clean(GetParam().hard_links);
  lay_out(clean, s);
  ASSERT_EQ(upgrade_folder(clean, {}).action, Action::kUpgraded);
  std::size_t pairs = 0;
  for (std::size_t n = 0; n < clean.calls().size(); ++n) {
    MemoryFolder probe(GetParam().hard_links);
    lay_out(probe, s);
    probe.fail_call(n);
    (void)upgrade_folder(probe, {});
    for (std::size_t r = n + 1; r < probe.calls().size(); ++r) {
      if (probe.calls()[r] != MemoryFolder::Call::kRemove) {
        continue;
      }
      SCOPED_TRACE("calls " + std::to_string(n) + " and " + std::to_string(r) + " fail");
      ++pairs;
      MemoryFolder folder(GetParam().hard_links);
      lay_out(folder, s);
      folder.fail_calls({n, r});
      folder.after_change = [&s](const MemoryFolder& f) { expect_invariant(f.contents(), s); };
      const FolderOutcome outcome = upgrade_folder(folder, {});
      EXPECT_EQ(outcome.action, Action::kFailed);
      EXPECT_TRUE(outcome.reason.find("cannot be removed") != std::string::npos ||
                  outcome.reason.find("stays") != std::string::npos)
          << outcome.reason;
      folder.fail_calls({});
      EXPECT_TRUE(upgrade_folder(folder, {}).action == Action::kUpgraded);
      EXPECT_EQ(folder.contents(), after(s));
    }
  }
  EXPECT_GE(pairs, 3U);
}

// A process killed right after any change leaves the folder as it then
// stands, each name a file of its own (as a copy of the folder would have
// it); the next run goes on from there.
TEST_P(ReplaceFaults, KilledAfterEachChangeTheNextRunFinishes) {
  const Sample& s = *GetParam().sample;
  std::vector<std::map<std::string, Bytes>> moments;
  MemoryFolder watched(GetParam().hard_links);
  lay_out(watched, s);
  watched.after_change = [&moments](const MemoryFolder& f) { moments.push_back(f.contents()); };
  ASSERT_EQ(upgrade_folder(watched, {}).action, Action::kUpgraded);
  ASSERT_GE(moments.size(), 4U);
  for (std::size_t i = 0; i < moments.size(); ++i) {
    SCOPED_TRACE("killed after change " + std::to_string(i));
    expect_invariant(moments[i], s);
    MemoryFolder folder(GetParam().hard_links);
    for (const auto& [name, bytes] : moments[i]) {
      folder.put(name, bytes);
    }
    const FolderOutcome outcome = upgrade_folder(folder, {});
    EXPECT_TRUE(outcome.action == Action::kUpgraded || outcome.action == Action::kAlready)
        << outcome.reason;
    EXPECT_EQ(folder.contents(), after(s));
  }
}

TEST_P(ReplaceFaults, UndoGivesBackTheOldRecord) {
  const Sample& s = *GetParam().sample;
  MemoryFolder folder(GetParam().hard_links);
  lay_out(folder, s);
  ASSERT_EQ(upgrade_folder(folder, {}).action, Action::kUpgraded);
  const FolderOutcome dry = upgrade_folder(folder, {true, true});
  EXPECT_EQ(dry.action, Action::kUndone);
  EXPECT_EQ(folder.contents(), after(s));
  const FolderOutcome undone = upgrade_folder(folder, {true, false});
  EXPECT_EQ(undone.action, Action::kUndone) << undone.reason;
  EXPECT_EQ(folder.contents(), before(s));
  EXPECT_EQ(upgrade_folder(folder, {true, false}).action, Action::kSkipped);
}

INSTANTIATE_TEST_SUITE_P(Samples, ReplaceFaults,
                         ::testing::Values(Case{&kRelease23, true}, Case{&kRelease23, false},
                                           Case{&kRelease31, true}, Case{&kRelease31, false}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           const std::string release =
                               info.param.sample == &kRelease23 ? "Release23" : "Release31";
                           return release + (info.param.hard_links ? "Links" : "NoHardLinks");
                         });

// What a folder holds before the run decides what the run does.
struct StateCase {
  std::string name;
  std::map<std::string, Bytes> files;
  Action action;
  std::string reason;  // a part of it
  bool changes;        // whether the folder's files change
};

Bytes text(std::string_view s) { return {s.begin(), s.end()}; }

TEST(UpgradeDecisions, FromTheFolderAlone) {
  const Bytes old = kRelease31.old;
  const Bytes converted = kRelease31.converted;
  const std::vector<StateCase> cases = {
      {"no record", {}, Action::kSkipped, "no BRAXEL.CNF", false},
      {"lower-case name", {{"braxel.cnf", old}}, Action::kSkipped, "braxel.cnf", false},
      {"odd size", {{"BRAXEL.CNF", Bytes(1000)}}, Action::kSkipped, "1000 bytes", false},
      {"one byte more", {{"BRAXEL.CNF", Bytes(2049)}}, Action::kSkipped, "2049 bytes", false},
      {"already 3.1a", {{"BRAXEL.CNF", converted}}, Action::kAlready, "", false},
      {"a backup of its own",
       {{"BRAXEL.CNF", old}, {"BRAXEL.OLD", text("mine")}},
       Action::kSkipped,
       "BRAXEL.OLD exists",
       false},
      {"a copy left by a killed run",
       {{"BRAXEL.CNF", old}, {"BRAXEL.OLD", old}},
       Action::kUpgraded,
       "",
       true},
      {"a new record left half written",
       {{"BRAXEL.CNF", old}, {"BRAXEL.$$$", Bytes(100)}},
       Action::kUpgraded,
       "",
       true},
      {"NEW.CNF of the user's own",
       {{"BRAXEL.CNF", old}, {"NEW.CNF", text("keep me")}},
       Action::kUpgraded,
       "",
       true},
      {"2.x without its table",
       {{"BRAXEL.CNF", kRelease23.old}},
       Action::kFailed,
       "BRAXEL.XLT is missing",
       false},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFolder folder;
    for (const auto& [name, bytes] : c.files) {
      folder.put(name, bytes);
    }
    const FolderOutcome outcome = upgrade_folder(folder, {});
    EXPECT_EQ(outcome.action, c.action) << outcome.reason;
    EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << outcome.reason;
    std::map<std::string, Bytes> now = folder.contents();
    if (!c.changes) {
      EXPECT_EQ(now, c.files);
      continue;
    }
    EXPECT_EQ(now.at("BRAXEL.CNF"), converted);
    EXPECT_EQ(now.at("BRAXEL.OLD"), old);
    EXPECT_FALSE(now.contains("BRAXEL.$$$"));
    if (c.files.contains("NEW.CNF")) {
      EXPECT_EQ(now.at("NEW.CNF"), text("keep me"));
    }
  }
}

TEST(UpgradeDecisions, DryRunChangesNothing) {
  MemoryFolder folder;
  lay_out(folder, kRelease23);
  const FolderOutcome outcome = upgrade_folder(folder, {false, true});
  EXPECT_EQ(outcome.action, Action::kUpgraded);
  EXPECT_EQ(outcome.key, '1');
  EXPECT_EQ(folder.contents(), before(kRelease23));
  EXPECT_TRUE(folder.calls().empty());
}

// With diff, the outcome holds the account of the run in memory: of the
// old record the run read and of the new record it made, in a dry run and
// in a real one alike; none without it, and none where the run fails.
TEST(UpgradeDecisions, DiffKeepsTheAccountOfTheRunInMemory) {
  struct DiffCase {
    const Sample* sample;
    std::size_t dropped_first;
    std::size_t dropped_last;
    std::size_t not_zero;
    std::size_t ranges;  // the new record's, the dropped one not counted
  };
  for (const DiffCase& c :
       {DiffCase{&kRelease23, 1060, 1362, 302, 9}, DiffCase{&kRelease31, 1729, 2042, 313, 6}}) {
    SCOPED_TRACE(c.sample->release);
    for (const bool dry_run : {true, false}) {
      MemoryFolder folder;
      lay_out(folder, *c.sample);
      const FolderOutcome outcome = upgrade_folder(folder, {false, dry_run, true});
      EXPECT_EQ(outcome.action, Action::kUpgraded) << outcome.reason;
      ASSERT_EQ(outcome.changes.size(), c.ranges + 1);
      const auto* dropped = std::get_if<Dropped>(&outcome.changes.back());
      ASSERT_NE(dropped, nullptr);
      EXPECT_EQ(dropped->old_range.first, c.dropped_first);
      EXPECT_EQ(dropped->old_range.last, c.dropped_last);
      EXPECT_EQ(dropped->not_zero, c.not_zero);
      const auto* table =
          std::get_if<InputTable>(&outcome.changes[c.sample == &kRelease23 ? 4 : 1]);
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table->carried, c.sample == &kRelease31);
      // The release 2.3 sample's table folds the 26 lower-case letters.
      EXPECT_EQ(table->not_identity, c.sample == &kRelease23 ? 26U : 0U);
      EXPECT_EQ(folder.contents(), dry_run ? before(*c.sample) : after(*c.sample));
    }
    MemoryFolder plain;
    lay_out(plain, *c.sample);
    EXPECT_TRUE(upgrade_folder(plain, {false, true}).changes.empty());
  }
  MemoryFolder no_table;
  no_table.put("BRAXEL.CNF", kRelease23.old);
  const FolderOutcome failed = upgrade_folder(no_table, {false, true, true});
  EXPECT_EQ(failed.action, Action::kFailed);
  EXPECT_TRUE(failed.changes.empty());
  // A folder whose run in memory completed but whose new record then
  // cannot be made is not upgraded: no account is told of it.
  MemoryFolder unmade;
  lay_out(unmade, kRelease31);
  unmade.fail_call(1);
  const Task diff{false, false, true};
  const FolderOutcome refused = upgrade_folder(unmade, diff);
  ASSERT_EQ(refused.action, Action::kFailed) << refused.reason;
  EXPECT_FALSE(refused.changes.empty());
  EXPECT_EQ(changes_text(refused, diff), "");
  EXPECT_NE(json_line("unmade", refused, diff).find(R"("changes":null)"), std::string::npos);
}

TEST(UpgradeDecisions, UndoOnlyWhereTheRecordIsStillTheUpgrade) {
  MemoryFolder folder;
  lay_out(folder, kRelease31);
  ASSERT_EQ(upgrade_folder(folder, {}).action, Action::kUpgraded);
  Bytes changed = kRelease31.converted;
  changed[10] ^= 1U;
  folder.put("BRAXEL.CNF", changed);
  const FolderOutcome outcome = upgrade_folder(folder, {true, false});
  EXPECT_EQ(outcome.action, Action::kSkipped);
  EXPECT_NE(outcome.reason.find("not the record"), std::string::npos) << outcome.reason;
  EXPECT_EQ(folder.contents().at("BRAXEL.CNF"), changed);
  EXPECT_EQ(folder.contents().at("BRAXEL.OLD"), kRelease31.old);
}

}  // namespace
}  // namespace cnfconv::upgrade::testing
