// The account's lines and JSON objects, range by range, from changes
// written out by hand.

#include "engine/changes_output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/report_fields.h"
#include "support/json_fields_check.h"

namespace cnfconv::check {
namespace {

using nlohmann::json;

struct Case {
  RecordChange change;
  std::string line;
  const char* facts;  // the object's fields but "change" and "text", as JSON
};

VersionCarried version(ByteRange old_range, std::uint8_t old_length, std::uint8_t new_length,
                       const std::string& text, std::size_t behind, std::size_t behind_not_zero) {
  return {old_range, {3067, 3071}, old_length, new_length, text, text, behind, behind_not_zero};
}

const std::vector<Case>& cases() {
  using Value = SetByConversion::Value;
  static const std::vector<Case> all = {
      {CarriedOver{{0, 1059}, {0, 1059}},
       "carried over: old bytes 0-1059 to new bytes 0-1059 (1060 bytes)",
       R"({"old_first":0,"old_last":1059,"new_first":0,"new_last":1059,"length":1060})"},
      {Dropped{{1060, 1362}, 302}, "dropped: old bytes 1060-1362 (303 bytes, 302 not zero)",
       R"({"old_first":1060,"old_last":1362,"new_first":null,"new_last":null,"length":303,
           "not_zero":302})"},
      {Dropped{{1729, 2042}, 0}, "dropped: old bytes 1729-2042 (314 bytes, 0 not zero)",
       R"({"old_first":1729,"old_last":2042,"new_first":null,"new_last":null,"length":314,
           "not_zero":0})"},
      {Dropped{{7, 7}, 1}, "dropped: old bytes 7-7 (1 byte, 1 not zero)",
       R"({"old_first":7,"old_last":7,"new_first":null,"new_last":null,"length":1,
           "not_zero":1})"},
      {SetByConversion{{1060, 1460}, Value::kZero, 0, 0},
       "set: new bytes 1060-1460 (401 bytes) to zero",
       R"({"old_first":null,"old_last":null,"new_first":1060,"new_last":1460,"length":401,
           "value":"zero","old_bytes":null,"old_differ":null})"},
      {SetByConversion{{1461, 1470}, Value::kSpaces, 0, 0},
       "set: new bytes 1461-1470 (10 bytes) to spaces; the old record has no bytes there",
       R"({"old_first":null,"old_last":null,"new_first":1461,"new_last":1470,"length":10,
           "value":"spaces","old_bytes":0,"old_differ":0})"},
      {SetByConversion{{1461, 1470}, Value::kSpaces, 10, 3},
       "set: new bytes 1461-1470 (10 bytes) to spaces; 3 of the 10 bytes the old record has "
       "there differ",
       R"({"old_first":null,"old_last":null,"new_first":1461,"new_last":1470,"length":10,
           "value":"spaces","old_bytes":10,"old_differ":3})"},
      {SetByConversion{{1805, 2060}, Value::kIdentity, 0, 0},
       "set: new bytes 1805-2060 (256 bytes) to the output table, the identity",
       R"({"old_first":null,"old_last":null,"new_first":1805,"new_last":2060,"length":256,
           "value":"identity","old_bytes":null,"old_differ":null})"},
      {InputTable{{1473, 1728}, false, 256, 26},
       "input table: from BRAXEL.XLT to new bytes 1473-1728 (256 entries, 26 differ from the "
       "identity)",
       R"({"old_first":null,"old_last":null,"new_first":1473,"new_last":1728,"length":256,
           "source":"BRAXEL.XLT","entries":256,"not_identity":26})"},
      {InputTable{{1473, 1728}, true, 0, 0},
       "input table: carried over, old bytes 1473-1728 to new bytes 1473-1728 (256 bytes)",
       R"({"old_first":1473,"old_last":1728,"new_first":1473,"new_last":1728,"length":256,
           "source":"old_record","entries":null,"not_identity":null})"},
      {version({1363, 1367}, 3, 3, "2.3", 1, 1),
       "version: old bytes 1363-1367 \"2.3\" (length 3) to new bytes 3067-3071 \"2.3\" (length "
       "3); 1 byte behind the text not carried (1 not zero)",
       R"({"old_first":1363,"old_last":1367,"new_first":3067,"new_last":3071,"length":5,
           "old_text":"2.3","new_text":"2.3","old_length":3,"new_length":3,"cut":false,
           "behind":1,"behind_not_zero":1})"},
      {version({2043, 2047}, 200, 4, "3.1a", 0, 0),
       "version: old bytes 2043-2047 \"3.1a\" (length 200) to new bytes 3067-3071 \"3.1a\" "
       "(length 4), cut to 4 characters",
       R"({"old_first":2043,"old_last":2047,"new_first":3067,"new_last":3071,"length":5,
           "old_text":"3.1a","new_text":"3.1a","old_length":200,"new_length":4,"cut":true,
           "behind":0,"behind_not_zero":0})"},
      {version({2043, 2047}, 4, 4, "3.1a", 0, 0),
       "version: old bytes 2043-2047 \"3.1a\" (length 4) to new bytes 3067-3071 \"3.1a\" "
       "(length 4)",
       R"({"old_first":2043,"old_last":2047,"new_first":3067,"new_last":3071,"length":5,
           "old_text":"3.1a","new_text":"3.1a","old_length":4,"new_length":4,"cut":false,
           "behind":0,"behind_not_zero":0})"},
      {version({1363, 1367}, 0, 0, "", 4, 2),
       "version: old bytes 1363-1367 \"\" (length 0) to new bytes 3067-3071 \"\" (length 0); 4 "
       "bytes behind the text not carried (2 not zero)",
       R"({"old_first":1363,"old_last":1367,"new_first":3067,"new_last":3071,"length":5,
           "old_text":"","new_text":"","old_length":0,"new_length":0,"cut":false,
           "behind":4,"behind_not_zero":2})"},
      // Shown as the screen shows them: the bell as an escape in the line,
      // a quote escaped, 0xE1 as its glyph; the bell itself in JSON.
      {version({1363, 1367}, 4, 4, "\x07\"\xE1z", 0, 0),
       "version: old bytes 1363-1367 \"\\a\\\"\u00DFz\" (length 4) to new bytes 3067-3071 "
       "\"\\a\\\"\u00DFz\" (length 4)",
       R"({"old_first":1363,"old_last":1367,"new_first":3067,"new_last":3071,"length":5,
           "old_text":"\u0007\"\u00dfz","new_text":"\u0007\"\u00dfz","old_length":4,
           "new_length":4,"cut":false,"behind":0,"behind_not_zero":0})"},
  };
  return all;
}

std::string kind_of(const RecordChange& change) {
  const char* const names[] = {"carried", "dropped", "set", "table", "version"};
  return names[change.index()];
}

TEST(ChangesOutput, EachRangeAsALine) {
  for (const Case& c : cases()) {
    EXPECT_EQ(change_line(c.change), c.line);
  }
}

// Each object: the kind, the very line, and the facts as fields of their
// own, in this order.
TEST(ChangesOutput, EachRangeAsAJsonObjectWithItsLine) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.line);
    const json object = json::parse(change_object(c.change), nullptr, false);
    ASSERT_TRUE(object.is_object());
    json want = json::parse(c.facts);
    want["change"] = kind_of(c.change);
    want["text"] = c.line;
    EXPECT_EQ(object, want);
    // The names in order, of objects kept alive while they are walked.
    const auto names = [](const nlohmann::ordered_json& ordered) {
      std::vector<std::string> out;
      for (const auto& [name, value] : ordered.items()) {
        out.push_back(name);
      }
      return out;
    };
    const std::vector<std::string> order =
        names(nlohmann::ordered_json::parse(change_object(c.change)));
    std::vector<std::string> want_order = {"change", "text"};
    for (const std::string& name : names(nlohmann::ordered_json::parse(c.facts))) {
      want_order.push_back(name);
    }
    EXPECT_EQ(order, want_order);
    // As the table of cnfcheck(1) and cnfupgrade(1) gives the fields.
    EXPECT_EQ(testing::json_field_faults(change_object(c.change), kChangeFields, false),
              std::vector<std::string>{});
  }
}

TEST(ChangesOutput, TheAccountAsAJsonArray) {
  EXPECT_EQ(changes_array({}), "[]");
  std::vector<RecordChange> two = {cases()[0].change, cases()[1].change};
  const json array = json::parse(changes_array(two), nullptr, false);
  ASSERT_TRUE(array.is_array());
  ASSERT_EQ(array.size(), 2U);
  EXPECT_EQ(array[0]["change"], "carried");
  EXPECT_EQ(array[1]["text"], "dropped: old bytes 1060-1362 (303 bytes, 302 not zero)");
}

}  // namespace
}  // namespace cnfconv::check
