#include "programs/cnfcheck/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace cnfconv::check {
namespace {

Options parse(const std::vector<std::string_view>& args) { return parse_options(args); }

TEST(Options, FoldersAndOptionsInAnyOrder) {
  const Options options = parse({"a", "--json", "b", "-q", "c", "--diff"});
  EXPECT_TRUE(options.json);
  EXPECT_TRUE(options.quiet);
  EXPECT_TRUE(options.diff);
  EXPECT_EQ(options.folders, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(options.error, "");
}

// POSIXLY_CORRECT would make getopt stop at the first folder; the order
// stays free.
TEST(Options, FoldersAndOptionsInAnyOrderUnderPosixlyCorrect) {
#if defined(_WIN32)
  (void)_putenv_s("POSIXLY_CORRECT", "1");
#else
  (void)setenv("POSIXLY_CORRECT", "1", 1);
#endif
  const Options options = parse({"a", "--json", "b", "-q"});
#if defined(_WIN32)
  (void)_putenv_s("POSIXLY_CORRECT", "");
#else
  (void)unsetenv("POSIXLY_CORRECT");
#endif
  EXPECT_TRUE(options.json);
  EXPECT_TRUE(options.quiet);
  EXPECT_EQ(options.folders, (std::vector<std::string>{"a", "b"}));
}

TEST(Options, NothingMeansTheDefaults) {
  const Options options = parse({});
  EXPECT_FALSE(options.json || options.quiet || options.diff || options.help || options.version);
  EXPECT_TRUE(options.folders.empty());
}

TEST(Options, DoubleDashEndsTheOptions) {
  const Options options = parse({"--", "-q", "--json", "--"});
  EXPECT_FALSE(options.quiet || options.json);
  EXPECT_EQ(options.folders, (std::vector<std::string>{"-q", "--json", "--"}));
}

TEST(Options, ALoneDashIsAFolder) {
  EXPECT_EQ(parse({"-"}).folders, std::vector<std::string>{"-"});
}

TEST(Options, LongOptionsMayBeCutToAUniqueBeginning) {
  EXPECT_TRUE(parse({"--qu"}).quiet);
  EXPECT_TRUE(parse({"--j"}).json);
  EXPECT_TRUE(parse({"--he"}).help);
  EXPECT_TRUE(parse({"--v"}).version);
}

TEST(Options, ShortOptionsCluster) {
  const Options options = parse({"-qq"});
  EXPECT_TRUE(options.quiet);
  EXPECT_EQ(options.error, "");
}

TEST(Options, WrongOptionsAreToldAsGnuToolsTellThem) {
  struct Case {
    std::vector<std::string_view> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "unrecognized option '--frobnicate'"},
      {{"--json=yes"}, "option '--json' doesn't allow an argument"},
      {{"--q=1"}, "option '--quiet' doesn't allow an argument"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-qz"}, "invalid option -- 'z'"},
      {{"--=x"},
       "option '--' is ambiguous; possibilities: '--quiet' '--json' '--diff' '--recursive' "
       "'--help' '--version'"},
      {{"a", "--nope", "--help"}, "unrecognized option '--nope'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args.front()));
    EXPECT_EQ(parse(c.args).error, c.error);
  }
}

TEST(Options, HelpAndVersionStopTheParsing) {
  const Options help = parse({"--help", "--bogus"});
  EXPECT_TRUE(help.help);
  EXPECT_EQ(help.error, "");
  const Options version = parse({"x", "--version", "-z"});
  EXPECT_TRUE(version.version);
  EXPECT_EQ(version.error, "");
}

}  // namespace
}  // namespace cnfconv::check
