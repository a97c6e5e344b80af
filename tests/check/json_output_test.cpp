#include "check/json_output.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace cnfconv::check
