// cnfupgrade's JSON line: every field against its literal, and the fields
// of every kind of line in the order and of the types of their table
// (upgrade/json_fields.h), from which cnfupgrade(1) lists them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/folder_upgrade.h"
#include "engine/outcome_fields.h"
#include "engine/outcome_output.h"
#include "support/json_fields_check.h"

namespace cnfconv::upgrade::testing {
namespace {

using cnfconv::testing::json_field_faults;

// A folder name that is no UTF-8, with a blank and a line end.
const std::string kFolder = "site 7\n\xff";

FolderOutcome upgraded_after_an_earlier_run() {
  FolderOutcome outcome;
  outcome.action = Action::kUpgraded;
  outcome.key = '1';
  outcome.status = 0;
  outcome.backup = true;
  outcome.removed = {"BRAXEL.$$$", "BRAXEL.$$O"};
  outcome.warning =
      "the folder cannot be synced: Input/output error; what changed may be lost if the power "
      "fails";
  outcome.changes = {CarriedOver{{0, 1059}, {0, 1059}}, Dropped{{1060, 1362}, 302}};
  return outcome;
}

FolderOutcome failed_on_the_table() {
  FolderOutcome outcome;
  outcome.action = Action::kFailed;
  outcome.key = '1';
  outcome.status = 106;
  outcome.report = "Runtime error 106 at 0003:0001.";
  outcome.reason = "BRAXEL.XLT:133:1: '13O' is not a number";
  return outcome;
}

TEST(JsonLine, EveryFieldAgainstItsLiteral) {
  const Task diff{false, false, true};
  EXPECT_EQ(
      json_line(kFolder, upgraded_after_an_earlier_run(), diff),
      R"j({"folder":"site 7\n)j"
      "\uFFFD"
      R"j(","folder_base64":"c2l0ZSA3Cv8=","action":"upgraded","dry_run":false,"key":"1",)j"
      R"j("release":"2.0-2.3","status":0,"report":null,"reason":null,"backup":"BRAXEL.OLD",)j"
      R"j("warning":"the folder cannot be synced: Input/output error; what changed may be lost )j"
      R"j(if the power fails","removed":["BRAXEL.$$$","BRAXEL.$$O"],"changes":[)j"
      R"j({"change":"carried","text":"carried over: old bytes 0-1059 to new bytes 0-1059 )j"
      R"j((1060 bytes)","old_first":0,"old_last":1059,"new_first":0,"new_last":1059,)j"
      R"j("length":1060},{"change":"dropped","text":"dropped: old bytes 1060-1362 (303 bytes, )j"
      R"j(302 not zero)","old_first":1060,"old_last":1362,"new_first":null,"new_last":null,)j"
      R"j("length":303,"not_zero":302}]})j");

  const Task dry{false, true, true};
  EXPECT_EQ(json_line("site6", failed_on_the_table(), dry),
            R"j({"folder":"site6","folder_base64":"c2l0ZTY=","action":"failed","dry_run":true,)j"
            R"j("key":"1","release":"2.0-2.3","status":106,)j"
            R"j("report":"Runtime error 106 at 0003:0001.",)j"
            R"j("reason":"BRAXEL.XLT:133:1: '13O' is not a number","backup":null,)j"
            R"j("warning":null,"removed":[],"changes":null})j");

  FolderOutcome already;
  already.action = Action::kAlready;
  EXPECT_EQ(json_line("s", already, {}),
            R"j({"folder":"s","folder_base64":"cw==","action":"already","dry_run":false,)j"
            R"j("key":null,"release":"3.1a","status":null,"report":null,"reason":null,)j"
            R"j("backup":null,"warning":null,"removed":[]})j");
  already.reason = "nothing to undo: no BRAXEL.OLD";
  EXPECT_EQ(json_line("s", already, {true, false}),
            R"j({"folder":"s","folder_base64":"cw==","action":"already","dry_run":false,)j"
            R"j("key":null,"release":null,"status":null,"report":null,)j"
            R"j("reason":"nothing to undo: no BRAXEL.OLD","backup":null,"warning":null,)j"
            R"j("removed":[]})j");
}

// The lines of every action, in a run and a dry run, with --undo and with
// --diff, hold the fields of the table, in its order, each of its types.
TEST(JsonLine, EveryLineHoldsTheFieldsOfTheTable) {
  std::vector<FolderOutcome> outcomes = {upgraded_after_an_earlier_run(), failed_on_the_table()};
  for (const Action action :
       {Action::kAlready, Action::kSkipped, Action::kUndone, Action::kUnreachable}) {
    FolderOutcome outcome;
    outcome.action = action;
    outcome.reason = "a reason";
    outcomes.push_back(outcome);
  }
  for (const FolderOutcome& outcome : outcomes) {
    for (const bool undo : {false, true}) {
      for (const bool dry_run : {false, true}) {
        for (const bool diff : {false, true}) {
          const std::string line = json_line(kFolder, outcome, {undo, dry_run, diff});
          EXPECT_EQ(json_field_faults(line, kUpgradeFields, diff), std::vector<std::string>{})
              << line;
        }
      }
    }
  }
}

// The check itself sees a field left out, one more, and two out of order.
TEST(JsonLine, TheCheckSeesAFieldMissingOneMoreAndTwoSwapped) {
  const std::string line = json_line("s", failed_on_the_table(), {});
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {R"j("warning":null,)j", ""},
           {R"j("warning":null,)j", R"j("warning":null,"more":1,)j"},
           {R"j("report":"Runtime error 106 at 0003:0001.","reason":"BRAXEL.XLT:133:1: '13O' )j"
            R"j(is not a number")j",
            R"j("reason":"BRAXEL.XLT:133:1: '13O' is not a number","report":"Runtime error 106 )j"
            R"j(at 0003:0001.")j"},
           {R"j("status":106)j", R"j("status":"106")j"},
       }) {
    std::string changed = line;
    ASSERT_NE(changed.find(from), std::string::npos) << from;
    changed.replace(changed.find(from), from.size(), to);
    EXPECT_NE(json_field_faults(changed, kUpgradeFields, false), std::vector<std::string>{})
        << changed;
  }
}

}  // namespace
}  // namespace cnfconv::upgrade::testing
