#include "check/json_output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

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

}  // namespace
}  // namespace cnfconv::check
