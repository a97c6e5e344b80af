// Names as cnfcheck shows them: quoted as the GNU tools quote names for
// the shell, so that none acts on a terminal and each reads back as it is.

#include "output/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace cnfconv {
namespace {

struct Case {
  const char* name;
  std::string bytes;
  bool utf8;
  bool always;
  const char* shown;
};

TEST(QuoteName, EachNameReadsBackAsItIs) {
  const Case cases[] = {
      {"plain", "site7/BRAXEL.CNF", true, false, "site7/BRAXEL.CNF"},
      {"plain, always", "OLD.CNF", true, true, "'OLD.CNF'"},
      {"empty", "", true, false, "''"},
      {"a blank", "x 2", true, false, "'x 2'"},
      {"a quote", "a'b", true, false, "'a'$'\\'''b'"},
      {"a line feed", "a\nb", true, false, "'a'$'\\n''b'"},
      {"escape and CSI", "\x1b[2J", true, false, "$'\\033''[2J'"},
      {"a bell at the end", "t\a", true, false, "'t'$'\\a'"},
      {"UTF-8 on a UTF-8 terminal", "caf\xc3\xa9", true, false, "'caf\xc3\xa9'"},
      {"UTF-8 elsewhere", "caf\xc3\xa9", false, false, "'caf'$'\\303\\251'"},
      {"not UTF-8", "bad\xff", true, false, "'bad'$'\\377'"},
      {"a C1 control",
       "\xc2\x9b"
       "2J",
       true, false, "$'\\302\\233''2J'"},
      {"a right-to-left override", std::string{'a', '\xe2', '\x80', '\xae', 'b'},  // U+202E
       true, false, R"('a'$'\342\200\256''b')"},
      {"a tilde first", "~x", true, false, "'~x'"},
      {"a tilde later", "x~", true, false, "x~"},
      {"a dash first", "-x", true, false, "-x"},
      {"DEL", "a\x7f", true, false, "'a'$'\\177'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quote_name(c.bytes, c.utf8, c.always), c.shown) << c.name;
  }
}

// The names of a POSIX shell: quoted as above, a file joined to its
// folder by a slash.
TEST(PosixNames, QuoteAsGnuToolsAndJoinWithASlash) {
  const PosixNames names(true);
  EXPECT_EQ(names.quote("x 2", false), "'x 2'");
  EXPECT_EQ(names.quote("OLD.CNF", true), "'OLD.CNF'");
  EXPECT_EQ(names.join("samples/2.3", "BRAXEL.CNF"), "samples/2.3/BRAXEL.CNF");
  EXPECT_EQ(names.join("samples/2.3/", "BRAXEL.CNF"), "samples/2.3/BRAXEL.CNF");
  EXPECT_EQ(names.join("a\\b", "c"), "a\\b/c");
  EXPECT_EQ(PosixNames(false).quote("caf\xc3\xa9", false), "'caf'$'\\303\\251'");
}

}  // namespace
}  // namespace cnfconv
