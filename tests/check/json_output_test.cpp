#include "engine/json_output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/report_fields.h"
#include "support/json_fields_check.h"

namespace cnfconv::check {
namespace {

TEST(JsonString, EscapesWhatJsonMustEscape) {
  EXPECT_EQ(json_string("plain"), "\"plain\"");
  EXPECT_EQ(json_string("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(json_string("\b\f\n\r\t"), "\"\\b\\f\\n\\r\\t\"");
  EXPECT_EQ(json_string(std::string("\x00\x07\x1f", 3)), "\"\\u0000\\u0007\\u001f\"");
  EXPECT_EQ(json_string("\x7f"), "\"\x7f\"");
}

TEST(JsonString, KeepsUtf8AndReplacesWhatIsNotUtf8) {
  EXPECT_EQ(json_string("\u263A \u00DF \U0001F600"), "\"\u263A \u00DF \U0001F600\"");
  EXPECT_EQ(json_string("a\xFF"
                        "b"),
            "\"a\uFFFDb\"");
  EXPECT_EQ(json_string("\xC3"), "\"\uFFFD\"");                      // cut short
  EXPECT_EQ(json_string("\xC0\xAF"), "\"\uFFFD\uFFFD\"");            // overlong
  EXPECT_EQ(json_string("\xED\xA0\x80"), "\"\uFFFD\uFFFD\uFFFD\"");  // a surrogate
}

// A JSON parser reads back the text itself, or where the text is not
// UTF-8, the text with U+FFFD for each byte that is not.
TEST(JsonString, AJsonParserReadsTheTextBack) {
  const auto read_back = [](const std::string& text) {
    return nlohmann::json::parse(json_string(text)).get<std::string>();
  };
  for (const std::string& text :
       {std::string("plain"), std::string("a\"b\\c/"), std::string("\b\f\n\r\t"),
        std::string("\x00\x07\x1f\x7f", 4), std::string("\u263A \u00DF \U0001F600")}) {
    EXPECT_EQ(read_back(text), text);
  }
  EXPECT_EQ(read_back("a\xFF"
                      "b\xC3"),
            "a\uFFFDb\uFFFD");
}

NameFacts facts(FileKind kind, const std::string& link, std::uint64_t size) {
  NameFacts facts;
  facts.kind = kind;
  facts.link = link;
  facts.size = size;
  return facts;
}

// A folder whose BRAXEL.CNF is a link to a release 2.3 record, whose table
// has text behind its 256th entry, and whose NEW.CNF is a link to a file
// the create would make; it converts with key 1.
FolderReport converting() {
  FolderReport report;
  report.folder = "site 7\n\xff";
  report.cnf.facts = facts(FileKind::kRegular, "../BRAXEL.23", 1368);
  report.cnf.version = {std::string("2.3"), std::nullopt};
  report.cnf.whole_record = {true, false};
  report.cnf.key = '1';
  report.xlt = facts(FileKind::kRegular, "", 1411);
  report.table.read = true;
  report.table.entries = 256;
  report.table.first_entry = TextPlace{1, 1};
  report.table.last_entry = TextPlace{259, 1};
  report.table.unread_from_line = 260;
  report.new_cnf.facts = facts(FileKind::kMissing, "kept/NEW.CNF", 0);
  report.new_cnf.create = {CreatePrediction::Way::kCreatesThroughLink, code::kNone, "",
                           "kept/NEW.CNF"};
  report.keys[0] = {KeyOutcome::End::kCompleted,
                    0,
                    "",
                    "Don't forget to rename NEW.CNF to "
                    "BRAXEL.CNF!",
                    "",
                    FileKind::kMissing,
                    false,
                    3072};
  report.keys[1] = {KeyOutcome::End::kReport,
                    100,
                    "Runtime error 100 at 0001:000E.",
                    "Creating NEW.CNF",
                    "",
                    FileKind::kMissing,
                    false,
                    0};
  report.converts = true;
  report.changes = {Dropped{{1060, 1362}, 302}};
  return report;
}

// One whose table is a FIFO that the run with key 1 would read after a
// line that is not a number and an end-of-file mark, and whose NEW.CNF is
// another name of BRAXEL.CNF.
FolderReport depending() {
  FolderReport report;
  report.folder = "site8";
  report.cnf.facts = facts(FileKind::kRegular, "", 1368);
  report.cnf.version = {std::string("\x01"), std::nullopt};
  report.cnf.whole_record = {true, false};
  report.cnf.key = '1';
  report.xlt = facts(FileKind::kFifo, "", 0);
  report.table.open_failure = 152;
  report.table.entries = 16;
  report.table.invalid = TextPlace{17, 1};
  report.table.invalid_token = "l6";
  report.table.read_failure = 161;
  report.table.mark = TextPlace{18, 4};
  report.table.behind_mark = 5;
  report.new_cnf.facts = facts(FileKind::kRegular, "", 1368);
  report.new_cnf.create = {CreatePrediction::Way::kRefused, 5, "another name of BRAXEL.CNF", ""};
  report.keys[0] = {
      KeyOutcome::End::kDepends, 0,     "",          "Opening BRAXEL.XLT", "BRAXEL.XLT",
      FileKind::kFifo,           false, std::nullopt};
  report.keys[1] = {KeyOutcome::End::kBreak, 255,   "",          "Creating NEW.CNF", "",
                    FileKind::kMissing,      false, std::nullopt};
  return report;
}

FolderReport gone() {
  FolderReport report;
  report.folder = "gone";
  report.problem = "No such file or directory";
  return report;
}

// Every field of the object, against its literal.
TEST(JsonReport, EveryFieldAgainstItsLiteral) {
  EXPECT_EQ(
      json_report(converting(), true),
      R"j({"folder":"site 7\n)j"
      "\uFFFD"
      R"j(","folder_base64":"c2l0ZSA3Cv8=","converts":true,"reason":"converts with key 1",)j"
      R"j("key":"1","problem":null,"braxel_cnf":{"kind":"file","link":"../BRAXEL.23",)j"
      R"j("size":1368,"open_code":0,"release":"2.0-2.3","whole_record":{"1":true,"2":false},)j"
      R"j("version":{"1":"2.3","2":null}},"braxel_xlt":{"kind":"file","link":null,)j"
      R"j("size":1411,"open_code":0,"read":true,"entries":256,"first_line":1,"last_line":259,)j"
      R"j("invalid":null,"read_error":null,"mark":null,"unread_from_line":260},)j"
      R"j("new_cnf":{"kind":"missing","link":"kept/NEW.CNF","size":null,)j"
      R"j("create":"creates_through_link","code":0,"reason":null,"target":"kept/NEW.CNF"},)j"
      R"j("keys":{"1":{"end":"completed","status":0,"report":null,)j"
      R"j("last_line":"Don't forget to rename NEW.CNF to BRAXEL.CNF!","new_cnf":"complete",)j"
      R"j("depends_on":null},"2":{"end":"report","status":100,)j"
      R"j("report":"Runtime error 100 at 0001:000E.","last_line":"Creating NEW.CNF",)j"
      R"j("new_cnf":"empty","depends_on":null}},"changes":[{"change":"dropped",)j"
      R"j("text":"dropped: old bytes 1060-1362 (303 bytes, 302 not zero)","old_first":1060,)j"
      R"j("old_last":1362,"new_first":null,"new_last":null,"length":303,"not_zero":302}]})j");
  EXPECT_EQ(
      json_report(depending(), true),
      R"j({"folder":"site8","folder_base64":"c2l0ZTg=","converts":false,)j"
      R"j("reason":"may not convert: key 1 depends on what the FIFO BRAXEL.XLT gives: the run )j"
      R"j(reads it after 'Opening BRAXEL.XLT'","key":"1","problem":null,)j"
      R"j("braxel_cnf":{"kind":"file","link":null,"size":1368,"open_code":0,)j"
      R"j("release":"2.0-2.3","whole_record":{"1":true,"2":false},)j"
      R"j("version":{"1":")j"
      "\u263A"
      R"j(","2":null}},"braxel_xlt":{"kind":"fifo","link":null,)j"
      R"j("size":null,"open_code":152,"read":false,"entries":null,"first_line":null,)j"
      R"j("last_line":null,"invalid":{"line":17,"column":1,"token":"l6"},"read_error":161,)j"
      R"j("mark":{"line":18,"column":4,"bytes_behind":5},"unread_from_line":null},)j"
      R"j("new_cnf":{"kind":"file","link":null,"size":1368,"create":"refused","code":5,)j"
      R"j("reason":"another name of BRAXEL.CNF","target":null},)j"
      R"j("keys":{"1":{"end":"depends","status":null,"report":null,)j"
      R"j("last_line":"Opening BRAXEL.XLT","new_cnf":null,"depends_on":"BRAXEL.XLT"},)j"
      R"j("2":{"end":"break","status":255,"report":null,"last_line":"Creating NEW.CNF",)j"
      R"j("new_cnf":"untouched","depends_on":null}},"changes":null})j");
  EXPECT_EQ(json_report(gone()),
            R"j({"folder":"gone","folder_base64":"Z29uZQ==","converts":false,)j"
            R"j("reason":"does not convert: No such file or directory","key":null,)j"
            R"j("problem":"No such file or directory","braxel_cnf":null,"braxel_xlt":null,)j"
            R"j("new_cnf":null,"keys":null})j");
}

// Every object, with --diff and without, holds the fields of the table
// (check/json_fields.h), from which cnfcheck(1) lists them, in its order
// and of its types.
TEST(JsonReport, EveryObjectHoldsTheFieldsOfTheTable) {
  for (const FolderReport& report : {converting(), depending(), gone()}) {
    for (const bool diff : {false, true}) {
      const std::string line = json_report(report, diff);
      EXPECT_EQ(testing::json_field_faults(line, kCheckFields, diff), std::vector<std::string>{})
          << line;
    }
  }
  // And the check sees a field of a nested object out of its place.
  std::string line = json_report(converting());
  const std::string size = R"j("size":1368,)j";
  line.erase(line.find(size), size.size());
  line.insert(line.find(R"j("release")j"), size);
  EXPECT_NE(testing::json_field_faults(line, kCheckFields, false), std::vector<std::string>{});
}

}  // namespace
}  // namespace cnfconv::check
