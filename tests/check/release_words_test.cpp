// The texts that name every release read right for one, two and three
// rows: the menu's two releases, and a further one made up here.

#include "engine/release_words.h"

#include <gtest/gtest.h>

#include <string>

#include "output/cat.h"

namespace cnfconv::check {
namespace {

constexpr ConversionChoice kRelease2{.key = '1',
                                     .first = "2.0",
                                     .last = "2.3",
                                     .short_name = "2.x",
                                     .menu_line = "",
                                     .record_size = 1368,
                                     .carry_over = {0, 1059},
                                     .reads_table = true};
constexpr ConversionChoice kRelease3{.key = '2',
                                     .first = "3.0",
                                     .last = "3.1",
                                     .short_name = "3.x",
                                     .menu_line = "",
                                     .record_size = 2048,
                                     .carry_over = {0, 1728},
                                     .reads_table = false};
constexpr ConversionChoice kRelease35{.key = '3',
                                      .first = "3.5",
                                      .last = "3.5",
                                      .short_name = "3.5",
                                      .menu_line = "",
                                      .record_size = 1536,
                                      .carry_over = {0, 1399},
                                      .reads_table = true};
constexpr ConversionChoice kOne[] = {kRelease2};
constexpr ConversionChoice kTwo[] = {kRelease2, kRelease3};
constexpr ConversionChoice kThree[] = {kRelease2, kRelease3, kRelease35};

TEST(ReleaseWords, ASizeOfNoRelease) {
  EXPECT_EQ(no_release_size(kTwo), "neither release 2.x (1368) nor 3.x (2048)");
  EXPECT_EQ(no_release_size(kThree), "none of release 2.x (1368), 3.x (2048) or 3.5 (1536)");
  EXPECT_EQ(no_release_size(kOne), "not release 2.x (1368)");
}

TEST(ReleaseWords, ARecordOfNoRelease) {
  EXPECT_EQ(no_release(kTwo), "neither release");
  EXPECT_EQ(no_release(kThree), "none of the releases");
  EXPECT_EQ(no_release(kOne), "no release");
  EXPECT_EQ(no_release_record(kTwo),
            "neither a release 2.x record (1368 bytes) nor a 3.x one (2048 bytes)");
  EXPECT_EQ(no_release_record(kThree),
            "none of a release 2.x record (1368 bytes), a 3.x one (2048 bytes) or a 3.5 one "
            "(1536 bytes)");
}

TEST(ReleaseWords, EachKeyAndItsSize) {
  EXPECT_EQ(size_for_each_key(kTwo), "1368 bytes for key 1, 2048 bytes for key 2");
  EXPECT_EQ(size_for_each_key(kThree),
            "1368 bytes for key 1, 2048 bytes for key 2, 1536 bytes for key 3");
  EXPECT_EQ(with_each_key(kTwo), "with key 1 and with key 2");
  EXPECT_EQ(with_each_key(kThree), "with key 1, with key 2 and with key 3");
  EXPECT_EQ(with_each_key(kOne), "with key 1");
}

TEST(ReleaseWords, TheKeysAndReleasesOfTheTable) {
  EXPECT_EQ(table_keys(kTwo), "1");
  EXPECT_EQ(table_keys(kThree), "13");
  EXPECT_EQ(keys_text("1"), "key 1");
  EXPECT_EQ(keys_text("13"), "keys 1 and 3");
  EXPECT_EQ(keys_text("123"), "keys 1, 2 and 3");
  EXPECT_EQ(only_table_keys_read_it(kTwo), "only key 1 reads it");
  EXPECT_EQ(only_table_keys_read_it(kThree), "only keys 1 and 3 read it");
  EXPECT_EQ(table_releases(kTwo), "2.x");
  EXPECT_EQ(table_releases(kThree), "2.x or 3.5");
}

// cnfcheck's usage fills its first sentence, which names each key, to 76
// columns: for the two releases as the lines always stood.
TEST(ReleaseWords, TheUsageSentenceFillsAsItStood) {
  const auto sentence = [](Rows rows) {
    return cat("Tell what cnfconv would do in each FOLDER (the current folder by default) ",
               with_each_key(rows),
               ", without changing anything there: which key BRAXEL.CNF calls for, where "
               "BRAXEL.XLT is wrong, whether NEW.CNF can be made, and how each run would end.");
  };
  EXPECT_EQ(filled(sentence(kTwo), 76),
            "Tell what cnfconv would do in each FOLDER (the current folder by default)\n"
            "with key 1 and with key 2, without changing anything there: which key\n"
            "BRAXEL.CNF calls for, where BRAXEL.XLT is wrong, whether NEW.CNF can be\n"
            "made, and how each run would end.\n");
  EXPECT_EQ(filled(sentence(kThree), 76),
            "Tell what cnfconv would do in each FOLDER (the current folder by default)\n"
            "with key 1, with key 2 and with key 3, without changing anything there:\n"
            "which key BRAXEL.CNF calls for, where BRAXEL.XLT is wrong, whether NEW.CNF\n"
            "can be made, and how each run would end.\n");
  EXPECT_EQ(filled("a b", 1), "a\nb\n");
  EXPECT_EQ(filled("longer than the width", 4), "longer\nthan\nthe\nwidth\n");
}

}  // namespace
}  // namespace cnfconv::check
