// The replace sequence in memory: every change call failing in turn, and
// the folder as a process killed after each change would leave it.  At
// every instant BRAXEL.CNF holds the old record or the whole new one, and
// once it holds the new one BRAXEL.OLD holds the old one; a failed run
// leaves the folder as it was and says why; the next run finishes the job.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/folder_upgrade.h"
#include "engine/outcome_output.h"
#include "platform/memory/memory_folder.h"

namespace cnfconv::upgrade::testing {
namespace {

using platform::Bytes;
using platform::FolderState;
using platform::MemoryFolder;

// A folder as Linux has one, of the user 1000.
constexpr MemoryFolder::Settings kPosix{true, true, false, 1000};

// Binary mode keeps CR LF and every other byte as stored, since the tests compare whole files. A
// path that cannot be opened gives empty bytes here, not an error.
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
// With no table given, lay_out() and before() both leave BRAXEL.XLT out.
const Sample kRelease31{"3.1", sample("3.1/BRAXEL.CNF"), {}, sample("3.1/expected-NEW.CNF")};

void lay_out(MemoryFolder& folder, const Sample& s) {
  folder.put("BRAXEL.CNF", s.old);
  if (!s.table.empty()) {
    folder.put("BRAXEL.XLT", s.table);
  }
}

// Built from the sample, not read from a folder, and compared as a whole map: a leftover working
// file under any other name makes the comparison fail as surely as a wrong byte does.
std::map<std::string, Bytes> before(const Sample& s) {
  std::map<std::string, Bytes> files{{"BRAXEL.CNF", s.old}};
  if (!s.table.empty()) {
    files["BRAXEL.XLT"] = s.table;
  }
  return files;
}

// The table stays in place after an upgrade; only the record changes, and its old bytes appear as
// BRAXEL.OLD.
std::map<std::string, Bytes> after(const Sample& s) {
  std::map<std::string, Bytes> files = before(s);
  files["BRAXEL.CNF"] = s.converted;
  files["BRAXEL.OLD"] = s.old;
  return files;
}

// The invariant, of the folder as it stands.
void expect_invariant(const std::map<std::string, Bytes>& files, const Sample& s) {
  // A failed ASSERT returns from this function only, in time to keep at() from throwing; the test
  // that called it goes on.
  ASSERT_TRUE(files.contains("BRAXEL.CNF"));
  const Bytes& cnf = files.at("BRAXEL.CNF");
  EXPECT_TRUE(cnf == s.old || cnf == s.converted) << cnf.size() << " bytes";
  // The rule runs one way. While the old record is in place, BRAXEL.OLD may be there or not, since
  // the backup is made before the record is replaced.
  if (cnf == s.converted) {
    ASSERT_TRUE(files.contains("BRAXEL.OLD"));
    EXPECT_EQ(files.at("BRAXEL.OLD"), s.old);
  }
}

// The old record, under either name, in a state a power loss left.
bool old_record_kept(const FolderState& state, const Sample& s) {
  return std::any_of(state.begin(), state.end(), [&s](const auto& named) {
    return (named.first == "BRAXEL.CNF" || named.first == "BRAXEL.OLD") &&
           named.second.bytes == s.old;
  });
}

struct Case {
  const Sample* sample;
  bool hard_links;
  bool one_step;  // the file system is synced in one step
};

MemoryFolder::Settings settings_of(const Case& c) { return {true, c.hard_links, c.one_step, 1000}; }

std::string case_name(const Case& c) {
  return std::string(c.sample == &kRelease23 ? "Release23" : "Release31") +
         (c.hard_links ? "Links" : "NoHardLinks") + (c.one_step ? "OneStepSync" : "SyncEach");
}
// As the test's name: ctest takes the printed parameter into the names it
// gives, where a dump of the bytes, a pointer among them, would change
// from build to build.
void PrintTo(const Case& c, std::ostream* os) { *os << case_name(c); }

class ReplaceFaults : public ::testing::TestWithParam<Case> {};

TEST_P(ReplaceFaults, CleanRunThenSecondRunChangesNothing) {
  const Sample& s = *GetParam().sample;
  MemoryFolder folder(settings_of(GetParam()));
  lay_out(folder, s);
  const FolderOutcome first = upgrade_folder(folder, {});
  EXPECT_EQ(first.action, Action::kUpgraded) << first.reason;
  EXPECT_EQ(first.status, 0);
  EXPECT_TRUE(first.backup);
  EXPECT_EQ(first.warning, "");
  EXPECT_EQ(folder.contents(), after(s));
  EXPECT_TRUE(folder.settled());
  const FolderOutcome second = upgrade_folder(folder, {});
  EXPECT_EQ(second.action, Action::kAlready);
  EXPECT_EQ(folder.contents(), after(s));
}

TEST_P(ReplaceFaults, EachCallFailingInTurn) {
  const Sample& s = *GetParam().sample;
  MemoryFolder clean(settings_of(GetParam()));
  lay_out(clean, s);
  ASSERT_EQ(upgrade_folder(clean, {}).action, Action::kUpgraded);
  const std::vector<MemoryFolder::Call> calls = clean.calls();
  ASSERT_GE(calls.size(), 7U);
  for (std::size_t n = 0; n < calls.size(); ++n) {
    SCOPED_TRACE("call " + std::to_string(n) + " fails");
    MemoryFolder folder(settings_of(GetParam()));
    lay_out(folder, s);
    folder.fail_call(n);
    folder.after_change = [&s](const MemoryFolder& f) { expect_invariant(f.contents(), s); };
    const FolderOutcome outcome = upgrade_folder(folder, {});
    const bool last = n + 1 == calls.size();
    if (calls[n] == MemoryFolder::Call::kLock) {
      // A file system without locks: the steps go on without one.
      EXPECT_EQ(outcome.action, Action::kUpgraded);
      EXPECT_EQ(folder.contents(), after(s));
    } else if (last) {
      // The last sync, of the replace: it is done, but may not be on the
      // medium.
      EXPECT_EQ(outcome.action, Action::kUpgraded) << outcome.reason;
      EXPECT_NE(outcome.warning.find("cannot be synced"), std::string::npos) << outcome.warning;
      EXPECT_EQ(folder.contents(), after(s));
    } else {
      EXPECT_EQ(outcome.action, Action::kFailed);
      EXPECT_FALSE(outcome.reason.empty());
      EXPECT_EQ(folder.contents(), before(s)) << outcome.reason;
    }
    folder.fail_call(SIZE_MAX);
    const FolderOutcome again = upgrade_folder(folder, {});
    EXPECT_TRUE(again.action == Action::kUpgraded || again.action == Action::kAlready);
    EXPECT_EQ(again.warning, "");
    EXPECT_EQ(folder.contents(), after(s));
    EXPECT_TRUE(folder.settled());
  }
}

// A step that fails, and then a removal that would put the folder back:
// the removal's failure is told too, and the next run tidies up.
TEST_P(ReplaceFaults, ARemovalThatFailsAfterAFailedStepIsTold) {
  const Sample& s = *GetParam().sample;
  MemoryFolder clean(settings_of(GetParam()));
  lay_out(clean, s);
  ASSERT_EQ(upgrade_folder(clean, {}).action, Action::kUpgraded);
  std::size_t pairs = 0;
  for (std::size_t n = 0; n < clean.calls().size(); ++n) {
    MemoryFolder probe(settings_of(GetParam()));
    lay_out(probe, s);
    probe.fail_call(n);
    (void)upgrade_folder(probe, {});
    for (std::size_t r = n + 1; r < probe.calls().size(); ++r) {
      if (probe.calls()[r] != MemoryFolder::Call::kRemove) {
        continue;
      }
      SCOPED_TRACE("calls " + std::to_string(n) + " and " + std::to_string(r) + " fail");
      ++pairs;
      MemoryFolder folder(settings_of(GetParam()));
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
  MemoryFolder watched(settings_of(GetParam()));
  lay_out(watched, s);
  watched.after_change = [&moments](const MemoryFolder& f) { moments.push_back(f.contents()); };
  ASSERT_EQ(upgrade_folder(watched, {}).action, Action::kUpgraded);
  ASSERT_GE(moments.size(), 4U);
  for (std::size_t i = 0; i < moments.size(); ++i) {
    SCOPED_TRACE("killed after change " + std::to_string(i));
    expect_invariant(moments[i], s);
    MemoryFolder folder(settings_of(GetParam()));
    for (const auto& [name, bytes] : moments[i]) {
      folder.put(name, bytes);
    }
    const FolderOutcome outcome = upgrade_folder(folder, {});
    EXPECT_TRUE(outcome.action == Action::kUpgraded || outcome.action == Action::kAlready)
        << outcome.reason;
    EXPECT_EQ(folder.contents(), after(s));
  }
}

// The power fails at any instant: the medium then holds what was synced,
// and of the changes since the last sync any of them, in any order, and
// of each file written since any part of its bytes.  In every such state
// the old record is there under one of its names, and the next run
// finishes the job; once a run has said "upgraded", the power can take
// nothing of it back.
TEST_P(ReplaceFaults, PowerLostAtAnyInstantTheOldRecordStaysAndTheNextRunFinishes) {
  const Sample& s = *GetParam().sample;
  const MemoryFolder::Settings settings = settings_of(GetParam());
  std::vector<FolderState> states;
  MemoryFolder watched(settings);
  lay_out(watched, s);
  const auto gather = [&states](const MemoryFolder& f) {
    for (FolderState& state : f.crash_states()) {
      if (std::find(states.begin(), states.end(), state) == states.end()) {
        states.push_back(std::move(state));
      }
    }
  };
  gather(watched);
  watched.after_change = gather;
  ASSERT_EQ(upgrade_folder(watched, {}).action, Action::kUpgraded);
  gather(watched);
  EXPECT_TRUE(watched.settled()) << "what the run said it did may be lost";
  EXPECT_GE(states.size(), 6U);
  for (std::size_t i = 0; i < states.size(); ++i) {
    SCOPED_TRACE("power lost, state " + std::to_string(i));
    EXPECT_TRUE(old_record_kept(states[i], s));
    MemoryFolder folder(settings, states[i]);
    const FolderOutcome outcome = upgrade_folder(folder, {});
    EXPECT_TRUE(outcome.action == Action::kUpgraded || outcome.action == Action::kAlready)
        << outcome.reason;
    EXPECT_EQ(folder.contents(), after(s));
    EXPECT_TRUE(folder.settled());
  }
}

TEST_P(ReplaceFaults, UndoGivesBackTheOldRecord) {
  const Sample& s = *GetParam().sample;
  MemoryFolder folder(settings_of(GetParam()));
  lay_out(folder, s);
  ASSERT_EQ(upgrade_folder(folder, {}).action, Action::kUpgraded);
  const FolderOutcome dry = upgrade_folder(folder, {true, true});
  EXPECT_EQ(dry.action, Action::kUndone);
  EXPECT_EQ(folder.contents(), after(s));
  const FolderOutcome undone = upgrade_folder(folder, {true, false});
  EXPECT_EQ(undone.action, Action::kUndone) << undone.reason;
  EXPECT_EQ(folder.contents(), before(s));
  EXPECT_TRUE(folder.settled());
  // Nothing is left to undo: that is no failure.
  const FolderOutcome again = upgrade_folder(folder, {true, false});
  EXPECT_EQ(again.action, Action::kAlready);
  EXPECT_EQ(again.reason, "nothing to undo: no BRAXEL.OLD");
}

INSTANTIATE_TEST_SUITE_P(
    Samples, ReplaceFaults,
    ::testing::Values(Case{&kRelease23, true, false}, Case{&kRelease23, false, false},
                      Case{&kRelease23, true, true}, Case{&kRelease31, true, false},
                      Case{&kRelease31, false, false}, Case{&kRelease31, true, true},
                      Case{&kRelease31, false, true}),
    [](const ::testing::TestParamInfo<Case>& info) {
      const std::string release = info.param.sample == &kRelease23 ? "Release23" : "Release31";
      return release + (info.param.hard_links ? "Links" : "NoHardLinks") +
             (info.param.one_step ? "OneStepSync" : "SyncEach");
    });

// What a folder holds before the run decides what the run does.
struct StateCase {
  std::string name;
  std::map<std::string, Bytes> files;
  Action action;
  std::string reason;  // a part of it
  // The files afterwards; the same as before when empty.
  std::map<std::string, Bytes> after;
  std::map<std::string, std::uint32_t> owners = {};  // other than the run's own
};

Bytes text(std::string_view s) { return {s.begin(), s.end()}; }

Bytes start_of(const Bytes& bytes, std::size_t n) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST(UpgradeDecisions, FromTheFolderAlone) {
  const Bytes old = kRelease31.old;
  const Bytes converted = kRelease31.converted;
  const std::map<std::string, Bytes> done = {{"BRAXEL.CNF", converted}, {"BRAXEL.OLD", old}};
  Bytes other_bytes = old;
  other_bytes[100] ^= 1U;
  Bytes longer = converted;
  longer.push_back(0);
  const std::vector<StateCase> cases = {
      {"no record", {}, Action::kSkipped, "no BRAXEL.CNF", {}},
      {"lower-case name", {{"braxel.cnf", old}}, Action::kSkipped, "braxel.cnf", {}},
      {"odd size", {{"BRAXEL.CNF", Bytes(1000)}}, Action::kSkipped, "1000 bytes", {}},
      {"one byte more", {{"BRAXEL.CNF", Bytes(2049)}}, Action::kSkipped, "2049 bytes", {}},
      {"already 3.1a", {{"BRAXEL.CNF", converted}}, Action::kAlready, "", {}},
      {"a backup of its own",
       {{"BRAXEL.CNF", old}, {"BRAXEL.OLD", text("mine")}},
       Action::kSkipped,
       "BRAXEL.OLD exists",
       {}},
      {"a backup of the same size with other bytes",
       {{"BRAXEL.CNF", old}, {"BRAXEL.OLD", other_bytes}},
       Action::kSkipped,
       "BRAXEL.OLD exists",
       {}},
      {"a copy left by a killed run",
       {{"BRAXEL.CNF", old}, {"BRAXEL.OLD", old}},
       Action::kUpgraded,
       "",
       done},
      {"a copy of another user's",
       {{"BRAXEL.CNF", old}, {"BRAXEL.OLD", old}},
       Action::kSkipped,
       "BRAXEL.OLD exists",
       {},
       {{"BRAXEL.OLD", 2000}}},
      {"a new record left half written",
       {{"BRAXEL.CNF", old}, {"BRAXEL.$$$", start_of(converted, 100)}},
       Action::kUpgraded,
       "",
       done},
      {"an empty new record left",
       {{"BRAXEL.CNF", old}, {"BRAXEL.$$$", {}}},
       Action::kUpgraded,
       "",
       done},
      {"a file of the user's own as BRAXEL.$$$",
       {{"BRAXEL.CNF", old}, {"BRAXEL.$$$", text("my notes")}},
       Action::kSkipped,
       "BRAXEL.$$$ is in the way",
       {}},
      {"a longer file as BRAXEL.$$$",
       {{"BRAXEL.CNF", old}, {"BRAXEL.$$$", longer}},
       Action::kSkipped,
       "BRAXEL.$$$ is in the way",
       {}},
      {"a copy left half written",
       {{"BRAXEL.CNF", old}, {"BRAXEL.$$O", start_of(old, 1000)}},
       Action::kUpgraded,
       "",
       done},
      {"a file of the user's own as BRAXEL.$$O",
       {{"BRAXEL.CNF", old}, {"BRAXEL.$$O", text("my notes")}},
       Action::kSkipped,
       "BRAXEL.$$O is in the way",
       {}},
      {"the old record only as BRAXEL.$$O, after a power loss",
       {{"BRAXEL.CNF", converted}, {"BRAXEL.$$O", old}},
       Action::kAlready,
       "",
       done},
      {"another user's BRAXEL.$$O that converts to BRAXEL.CNF",
       {{"BRAXEL.CNF", converted}, {"BRAXEL.$$O", old}},
       Action::kSkipped,
       "BRAXEL.$$O is in the way",
       {},
       {{"BRAXEL.$$O", 2000}}},
      {"already, with the new record left",
       {{"BRAXEL.CNF", converted}, {"BRAXEL.OLD", old}, {"BRAXEL.$$$", converted}},
       Action::kAlready,
       "",
       done},
      {"already, with a file of the user's own as BRAXEL.$$$",
       {{"BRAXEL.CNF", converted}, {"BRAXEL.$$$", text("my notes")}},
       Action::kSkipped,
       "BRAXEL.$$$ is in the way",
       {}},
      {"NEW.CNF of the user's own",
       {{"BRAXEL.CNF", old}, {"NEW.CNF", text("keep me")}},
       Action::kUpgraded,
       "",
       {{"BRAXEL.CNF", converted}, {"BRAXEL.OLD", old}, {"NEW.CNF", text("keep me")}}},
      {"2.x without its table",
       {{"BRAXEL.CNF", kRelease23.old}},
       Action::kFailed,
       "BRAXEL.XLT is missing",
       {}},
      {"2.x without its table, and a file of the user's own as BRAXEL.$$$",
       {{"BRAXEL.CNF", kRelease23.old}, {"BRAXEL.$$$", text("my notes")}},
       Action::kFailed,
       "BRAXEL.XLT is missing",
       {}},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFolder folder(kPosix);
    for (const auto& [name, bytes] : c.files) {
      folder.put_as(c.owners.contains(name) ? c.owners.at(name) : 1000, name, bytes);
    }
    const FolderOutcome outcome = upgrade_folder(folder, {});
    EXPECT_EQ(outcome.action, c.action) << outcome.reason;
    EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << outcome.reason;
    EXPECT_EQ(folder.contents(), c.after.empty() ? c.files : c.after);
  }
}

// Another process holds the lock: the folder is told so, untouched.
TEST(UpgradeDecisions, ALockHeldElsewhereIsWaitedForAndThenTold) {
  MemoryFolder folder(kPosix);
  lay_out(folder, kRelease31);
  folder.hold_lock(true);
  const FolderOutcome outcome = upgrade_folder(folder, {});
  EXPECT_EQ(outcome.action, Action::kSkipped);
  EXPECT_EQ(outcome.reason, "locked by another process");
  EXPECT_EQ(folder.contents(), before(kRelease31));
}

// A file size limit below the new record's size: the folder fails with
// the limit named, nothing made.
TEST(UpgradeDecisions, AFileSizeLimitBelowTheNewRecordFailsTheFolder) {
  MemoryFolder folder(kPosix);
  lay_out(folder, kRelease31);
  folder.set_size_limit(1024);
  for (const bool dry : {true, false}) {
    SCOPED_TRACE(dry ? "dry run" : "run");
    const FolderOutcome outcome = upgrade_folder(folder, {false, dry});
    EXPECT_EQ(outcome.action, Action::kFailed);
    EXPECT_EQ(outcome.status, 101);
    EXPECT_NE(outcome.reason.find("the write took 1024 of 3072 bytes (the file size limit is "
                                  "1024 bytes)"),
              std::string::npos)
        << outcome.reason;
    EXPECT_EQ(folder.contents(), before(kRelease31));
  }
}

TEST(UpgradeDecisions, DryRunChangesNothing) {
  MemoryFolder folder(kPosix);
  lay_out(folder, kRelease23);
  const FolderOutcome outcome = upgrade_folder(folder, {false, true});
  EXPECT_EQ(outcome.action, Action::kUpgraded);
  EXPECT_EQ(outcome.key, '1');
  EXPECT_EQ(folder.contents(), before(kRelease23));
  EXPECT_TRUE(folder.calls().empty());
}

// A BRAXEL.OLD that converts to BRAXEL.CNF but belongs to someone else
// may have been planted: it is not put in BRAXEL.CNF's place.
TEST(UpgradeDecisions, UndoOnlyWithABackupOfTheRecordsOwner) {
  MemoryFolder folder(kPosix);
  folder.put("BRAXEL.CNF", kRelease31.converted);
  folder.put_as(2000, "BRAXEL.OLD", kRelease31.old);
  const FolderOutcome outcome = upgrade_folder(folder, {true, false});
  EXPECT_EQ(outcome.action, Action::kSkipped);
  EXPECT_NE(outcome.reason.find("belongs to another user"), std::string::npos) << outcome.reason;
  EXPECT_EQ(folder.contents().at("BRAXEL.CNF"), kRelease31.converted);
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
      MemoryFolder folder(kPosix);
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
    MemoryFolder plain(kPosix);
    lay_out(plain, *c.sample);
    EXPECT_TRUE(upgrade_folder(plain, {false, true}).changes.empty());
  }
  MemoryFolder no_table(kPosix);
  no_table.put("BRAXEL.CNF", kRelease23.old);
  const FolderOutcome failed = upgrade_folder(no_table, {false, true, true});
  EXPECT_EQ(failed.action, Action::kFailed);
  EXPECT_TRUE(failed.changes.empty());
  // A folder whose run in memory completed but whose new record then
  // cannot be made is not upgraded: no account is told of it.
  MemoryFolder unmade(kPosix);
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
  MemoryFolder folder(kPosix);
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
