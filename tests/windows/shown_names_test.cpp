// Names as cnfcheck.exe and cnfupgrade.exe show them: as Command Prompt
// reads them back, a folder's files joined to it by a backslash.

#include <gtest/gtest.h>

#include <string>

#include "platform/program_output.h"

namespace cnfconv::platform {
namespace {

struct QuoteCase {
  const char* what;
  std::string name;  // UTF-8
  bool always;
  const char* shown;
};

TEST(ShownNames, EachNameAsCommandPromptReadsIt) {
  const QuoteCase cases[] = {
      {"plain", R"(C:\BRAXEL\bad\BRAXEL.XLT)", false, R"(C:\BRAXEL\bad\BRAXEL.XLT)"},
      {"nothing cmd acts on", R"(D:\a-b_c.d@e#f$g\x)", false, R"(D:\a-b_c.d@e#f$g\x)"},
      {"forward slashes", "C:/BRAXEL/bad", false, "C:/BRAXEL/bad"},
      {"beyond ASCII", "C:\\site-caf\xc3\xa9", false, "C:\\site-caf\xc3\xa9"},
      {"plain, always", "OLD.CNF", true, R"("OLD.CNF")"},
      {"empty", "", false, R"("")"},
      {"a blank", R"(C:\BRAXEL\my site)", false, R"("C:\BRAXEL\my site")"},
      {"an ampersand", "a&b", false, R"("a&b")"},
      {"parentheses", "site (2)", false, R"q("site (2)")q"},
      {"a caret", "a^b", false, R"("a^b")"},
      {"a percent sign", "100%", false, R"("100%")"},
      {"an exclamation mark", "wow!", false, R"("wow!")"},
      {"a semicolon", "a;b", false, R"("a;b")"},
      {"an equals sign", "a=b", false, R"("a=b")"},
      {"a comma", "a,b", false, R"("a,b")"},
      {"a quote", "it's", false, R"("it's")"},
      {"a plus", "a+b", false, R"("a+b")"},
      {"a backtick", "a`b", false, R"("a`b")"},
      {"a tilde", "SITE~1", false, R"("SITE~1")"},
      {"brackets", "[a]", false, R"("[a]")"},
      {"braces", "{a}", false, R"("{a}")"},
      {"a less-than sign", "a<b", false, R"("a<b")"},
      {"a greater-than sign", "a>b", false, R"("a>b")"},
      {"a bar", "a|b", false, R"("a|b")"},
      // A program's command line reads 2n backslashes before a quote as n.
      {"a backslash at the end", R"(C:\my site\)", false, R"("C:\my site\\")"},
      {"two at the end", R"(C:\my site\\)", false, R"("C:\my site\\\\")"},
      {"one at the end, no quotes", R"(C:\BRAXEL\)", false, R"(C:\BRAXEL\)"},
      {"one inside", R"(C:\a b\c)", false, R"("C:\a b\c")"},
      // What cmd cannot take inside double quotes, or the screen cannot show.
      {"a double quote", R"(say "hi")", false, R"("say ?hi?")"},
      {"a line feed", "a\nb", false, R"("a?b")"},
      {"a tab", "a\tb", false, R"("a?b")"},
      {"escape and CSI", "\x1b[2J", false, R"("?[2J")"},
      {"DEL", "a\x7f", false, R"("a?")"},
      {"not UTF-8", "bad\xff", false, R"("bad?")"},
      {"a C1 control", std::string{'a', '\xc2', '\x9b', 'b'}, false, R"("a?b")"},  // U+009B
      {"a right-to-left override", std::string{'a', '\xe2', '\x80', '\xae', 'b'},  // U+202E
       false, R"("a?b")"},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(shown_names().quote(c.name, c.always), c.shown) << c.what;
  }
}

struct JoinCase {
  const char* folder;
  const char* name;
  const char* path;
};

TEST(ShownNames, AFileOfAFolderIsJoinedByABackslash) {
  const JoinCase cases[] = {
      {R"(C:\BRAXEL\bad)", "BRAXEL.XLT", R"(C:\BRAXEL\bad\BRAXEL.XLT)"},
      {R"(C:\BRAXEL\)", "bad", R"(C:\BRAXEL\bad)"},
      {"site", "BRAXEL.CNF", R"(site\BRAXEL.CNF)"},
      // The folder stays as it was typed.
      {"C:/BRAXEL", "bad", R"(C:/BRAXEL\bad)"},
      {"C:/BRAXEL/", "bad", "C:/BRAXEL/bad"},
      {".", "site", R"(.\site)"},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(shown_names().join(c.folder, c.name), c.path) << c.folder << " + " << c.name;
  }
}

}  // namespace
}  // namespace cnfconv::platform
