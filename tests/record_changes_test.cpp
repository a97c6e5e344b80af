// The account of a conversion, judged by the layouts as documented: every
// range and count below is written out as a number, none taken from the
// program's rows.

#include "conversion/record_changes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/expected_run.h"

namespace cnfconv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Table = std::array<std::uint8_t, 256>;

Bytes load(const std::string& name) {
  std::ifstream in(std::string(CNFCONV_SAMPLES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string range_text(ByteRange r) {
  return std::to_string(r.first) + "-" + std::to_string(r.last);
}

// A change in a few words, for the cases to state and a failure to show.
std::string describe(const RecordChange& change) {
  if (const auto* c = std::get_if<CarriedOver>(&change)) {
    return "carried " + range_text(c->old_range) + " to " + range_text(c->new_range);
  }
  if (const auto* d = std::get_if<Dropped>(&change)) {
    return "dropped " + range_text(d->old_range) + ", " + std::to_string(d->not_zero) + " not zero";
  }
  if (const auto* s = std::get_if<SetByConversion>(&change)) {
    switch (s->value) {
      case SetByConversion::Value::kZero:
        return "zero " + range_text(s->new_range);
      case SetByConversion::Value::kIdentity:
        return "identity " + range_text(s->new_range);
      case SetByConversion::Value::kSpaces:
        break;
    }
    return "spaces " + range_text(s->new_range) + ", " + std::to_string(s->old_differ) + " of " +
           std::to_string(s->old_bytes) + " old differ";
  }
  if (const auto* t = std::get_if<InputTable>(&change)) {
    return t->carried
               ? "table carried " + range_text(t->new_range)
               : "table from file " + range_text(t->new_range) + ", " + std::to_string(t->entries) +
                     " entries, " + std::to_string(t->not_identity) + " not identity";
  }
  const auto& v = std::get<VersionCarried>(change);
  return "version " + range_text(v.old_range) + " to " + range_text(v.new_range) + ", '" +
         v.old_text + "' length " + std::to_string(v.old_length) + " to '" + v.new_text +
         "' length " + std::to_string(v.new_length) + (v.cut() ? ", cut" : "") + ", " +
         std::to_string(v.behind) + " behind, " + std::to_string(v.behind_not_zero) + " not zero";
}

std::vector<std::string> described(const std::vector<RecordChange>& changes) {
  std::vector<std::string> out;
  out.reserve(changes.size());
  for (const RecordChange& change : changes) {
    out.push_back(describe(change));
  }
  return out;
}

Table identity() {
  Table t{};
  for (std::size_t i = 0; i < t.size(); ++i) {
    t[i] = static_cast<std::uint8_t>(i);
  }
  return t;
}

// The table of a record, at new bytes 1473 to 1728.
Table table_of(const Bytes& record) {
  Table t{};
  std::copy_n(record.begin() + 1473, 256, t.begin());
  return t;
}

std::vector<RecordChange> changes_of(const Bytes& old, char key, const Table& table) {
  return record_changes(old, *choice_for(key), table);
}

// The new record's ranges, as the layout of release 3.1a and the mapping
// of each source release lay them down.
std::vector<std::string> key1_ranges(std::size_t table_differ, const std::string& version) {
  return {
      "carried 0-1059 to 0-1059",
      "zero 1060-1460",
      "spaces 1461-1470, 0 of 0 old differ",
      "zero 1471-1472",
      "table from file 1473-1728, 256 entries, " + std::to_string(table_differ) + " not identity",
      "zero 1729-1804",
      "identity 1805-2060",
      "zero 2061-3066",
      version};
}

std::vector<std::string> key2_ranges(const std::string& version) {
  return {"carried 0-1472 to 0-1472", "table carried 1473-1728", "zero 1729-1804",
          "identity 1805-2060",       "zero 2061-3066",          version};
}

template <typename... More>
std::vector<std::string> with(std::vector<std::string> lines, const More&... more) {
  (lines.push_back(more), ...);
  return lines;
}

TEST(RecordChanges, TheSamples) {
  // The release 2.3 sample's table folds the 26 lower-case letters onto
  // upper case; both samples hold 0xEE behind their three-character version.
  const Bytes old23 = load("2.3/BRAXEL.CNF");
  EXPECT_EQ(described(changes_of(old23, '1', table_of(load("2.3/expected-NEW.CNF")))),
            with(key1_ranges(26,
                             "version 1363-1367 to 3067-3071, '2.3' length 3 to '2.3' length 3, "
                             "1 behind, 1 not zero"),
                 "dropped 1060-1362, 302 not zero"));
  const Bytes old31 = load("3.1/BRAXEL.CNF");
  EXPECT_EQ(described(changes_of(old31, '2', identity())),
            with(key2_ranges("version 2043-2047 to 3067-3071, '3.1' length 3 to '3.1' length 3, "
                             "1 behind, 1 not zero"),
                 "dropped 1729-2042, 313 not zero"));
}

TEST(RecordChanges, DroppedRangesOfZerosAndAnOldFileLongerThanItsRecord) {
  Bytes old20 = testing::old_record(1368, "2.0");
  std::fill(old20.begin() + 1060, old20.begin() + 1363, 0);
  old20[1367] = 0;
  old20.resize(2048, 0x55);  // only the first 1368 bytes are the record
  EXPECT_EQ(described(changes_of(old20, '1', identity())),
            with(key1_ranges(0,
                             "version 1363-1367 to 3067-3071, '2.0' length 3 to '2.0' "
                             "length 3, 1 behind, 0 not zero"),
                 "dropped 1060-1362, 0 not zero"));
  Bytes old30 = testing::old_record(2048, "3.0");
  std::fill(old30.begin() + 1729, old30.begin() + 2043, 0);
  EXPECT_EQ(described(changes_of(old30, '2', identity())).back(), "dropped 1729-2042, 0 not zero");
}

TEST(RecordChanges, TheVersionTextCutToFourCharacters) {
  struct Case {
    std::uint8_t length;
    std::string old_text;
    std::string new_text;
    std::size_t behind;
    bool cut;
  };
  const Case cases[] = {
      {0, "", "", 4, false},        {2, "3.", "3.", 2, false},      {4, "3.1a", "3.1a", 0, false},
      {5, "3.1a", "3.1a", 0, true}, {200, "3.1a", "3.1a", 0, true}, {255, "3.1a", "3.1a", 0, true},
  };
  for (const char key : {'1', '2'}) {
    const std::size_t at = key == '1' ? 1363 : 2043;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(1, key) + ", length " + std::to_string(c.length));
      Bytes old(key == '1' ? 1368 : 2048, 0x11);
      old[at] = c.length;
      const std::string chars = "3.1a";
      std::copy(chars.begin(), chars.end(), old.begin() + static_cast<std::ptrdiff_t>(at) + 1);
      const std::vector<RecordChange> changes = changes_of(old, key, identity());
      const auto version = std::find_if(changes.begin(), changes.end(), [](const auto& change) {
        return std::holds_alternative<VersionCarried>(change);
      });
      ASSERT_NE(version, changes.end());
      const auto& v = std::get<VersionCarried>(*version);
      EXPECT_EQ(v.old_range.first, at);
      EXPECT_EQ(v.old_range.last, at + 4);
      EXPECT_EQ(v.new_range.first, 3067U);
      EXPECT_EQ(v.new_range.last, 3071U);
      EXPECT_EQ(v.old_length, c.length);
      EXPECT_EQ(v.new_length, std::min<std::uint8_t>(c.length, 4));
      EXPECT_EQ(v.old_text, c.old_text);
      EXPECT_EQ(v.new_text, c.new_text);
      EXPECT_EQ(v.cut(), c.cut);
      EXPECT_EQ(v.behind, c.behind);
      EXPECT_EQ(v.behind_not_zero, c.behind);  // "3.1a" has no zero byte
    }
  }
}

TEST(RecordChanges, AKey1TableAgainstTheIdentity) {
  const Bytes old = testing::old_record(1368, "2.3");
  Table one_off = identity();
  one_off[65] = 97;
  Table reversed{};
  for (std::size_t i = 0; i < 256; ++i) {
    reversed[i] = static_cast<std::uint8_t>(255 - i);
  }
  const std::string table_line = "table from file 1473-1728, 256 entries, ";
  for (const auto& [table, differ] :
       {std::pair{identity(), 0}, std::pair{one_off, 1}, std::pair{reversed, 256}}) {
    EXPECT_EQ(described(changes_of(old, '1', table))[4],
              table_line + std::to_string(differ) + " not identity");
  }
  // Key 2 takes the old record's table, whatever is given.
  EXPECT_EQ(described(changes_of(testing::old_record(2048, "3.1"), '2', reversed))[1],
            "table carried 1473-1728");
}

// A release whose record reaches the spaces' offsets: the old bytes there
// that the space fill overwrites are counted.
TEST(RecordChanges, SpacesOverOldBytes) {
  ConversionChoice longer = *choice_for('2');
  longer.reads_table = true;
  Bytes old(2048, 0x20);
  old[1461] = 'x';
  old[1470] = 0;
  const std::vector<std::string> lines = described(record_changes(old, longer, identity()));
  EXPECT_EQ(lines[0], "carried 0-1460 to 0-1460");
  EXPECT_EQ(lines[1], "spaces 1461-1470, 2 of 10 old differ");
  EXPECT_EQ(lines[2], "carried 1471-1472 to 1471-1472");
  EXPECT_EQ(lines[3], "table from file 1473-1728, 256 entries, 0 not identity");
  // The old bytes under the spaces and under the file's table reach the
  // new record nowhere.
  EXPECT_EQ(lines[lines.size() - 2], "dropped 1461-1470, 9 not zero");
  EXPECT_EQ(lines.back(), "dropped 1473-2042, 570 not zero");
}

// Built back from the account alone, the new record is the one the
// documented mapping gives, every byte in exactly one range; and every old
// byte is carried, part of the version text, or dropped.
TEST(RecordChanges, TheAccountBuildsTheNewRecordAgain) {
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 50; ++round) {
    for (const char key : {'1', '2'}) {
      Bytes old(key == '1' ? 1368 : 2048);
      for (auto& b : old) {
        b = static_cast<std::uint8_t>(round % 3 == 0 && byte(random) < 128 ? 0 : byte(random));
      }
      Table table{};
      for (auto& b : table) {
        b = static_cast<std::uint8_t>(byte(random));
      }
      Bytes built(3072, 0xA5);
      std::vector<int> written(3072, 0);
      std::vector<int> told(old.size(), 0);
      const auto mark = [](std::vector<int>& marks, ByteRange r) {
        for (std::size_t i = r.first; i <= r.last; ++i) {
          ++marks.at(i);
        }
      };
      std::size_t next_new = 0;
      for (const RecordChange& change : changes_of(old, key, table)) {
        if (const auto* c = std::get_if<CarriedOver>(&change)) {
          ASSERT_EQ(c->new_range.first, next_new);
          ASSERT_EQ(c->old_range.first, c->new_range.first);
          std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(c->old_range.first),
                      c->old_range.size(),
                      built.begin() + static_cast<std::ptrdiff_t>(c->new_range.first));
          mark(written, c->new_range);
          mark(told, c->old_range);
          next_new = c->new_range.last + 1;
        } else if (const auto* s = std::get_if<SetByConversion>(&change)) {
          ASSERT_EQ(s->new_range.first, next_new);
          for (std::size_t i = s->new_range.first; i <= s->new_range.last; ++i) {
            built[i] = s->value == SetByConversion::Value::kZero ? 0
                       : s->value == SetByConversion::Value::kSpaces
                           ? 0x20
                           : static_cast<std::uint8_t>(i - s->new_range.first);
          }
          mark(written, s->new_range);
          next_new = s->new_range.last + 1;
        } else if (const auto* t = std::get_if<InputTable>(&change)) {
          ASSERT_EQ(t->new_range.first, next_new);
          for (std::size_t i = t->new_range.first; i <= t->new_range.last; ++i) {
            built[i] = t->carried ? old[i] : table[i - 1473];
          }
          mark(written, t->new_range);
          if (t->carried) {
            mark(told, t->new_range);
          }
          next_new = t->new_range.last + 1;
        } else if (const auto* v = std::get_if<VersionCarried>(&change)) {
          ASSERT_EQ(v->new_range.first, next_new);
          built[v->new_range.first] = v->new_length;
          for (std::size_t i = 0; i < 4; ++i) {
            built[v->new_range.first + 1 + i] =
                i < v->new_text.size() ? static_cast<std::uint8_t>(v->new_text[i]) : 0;
          }
          mark(written, v->new_range);
          mark(told, v->old_range);
          next_new = v->new_range.last + 1;
        } else {
          const auto& d = std::get<Dropped>(change);
          ASSERT_EQ(next_new, 3072U) << "a dropped range among the new record's";
          std::size_t not_zero = 0;
          for (std::size_t i = d.old_range.first; i <= d.old_range.last; ++i) {
            not_zero += old[i] != 0 ? 1 : 0;
          }
          EXPECT_EQ(d.not_zero, not_zero);
          mark(told, d.old_range);
        }
      }
      EXPECT_EQ(built, testing::expected_new_record(key, old, table));
      EXPECT_EQ(std::count(written.begin(), written.end(), 1), 3072);
      EXPECT_EQ(std::count(told.begin(), told.end(), 1), static_cast<std::ptrdiff_t>(old.size()));
    }
  }
}

}  // namespace
}  // namespace cnfconv
