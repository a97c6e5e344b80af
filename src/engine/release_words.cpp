#include "engine/release_words.h"

#include "output/cat.h"

namespace cnfconv::check {
namespace {

std::string key_of(const ConversionChoice& row) { return {row.key}; }

// A text for each row, with the row's index.
template <typename Text>
std::vector<std::string> for_each_row(Rows rows, Text text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out.push_back(text(rows[i], i));
  }
  return out;
}

}  // namespace

std::string listed(const std::vector<std::string>& items, std::string_view last_joint) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += cat(i == 0 ? "" : i + 1 == items.size() ? last_joint : ", ", items[i]);
  }
  return out;
}

std::string neither(const std::vector<std::string>& items) {
  if (items.size() == 2) {
    return cat("neither ", items[0], " nor ", items[1]);
  }
  return cat(items.size() == 1 ? "not " : "none of ", listed(items, " or "));
}

std::string keys_text(std::string_view keys) {
  std::vector<std::string> each;
  for (const char key : keys) {
    each.emplace_back(1, key);
  }
  return cat(keys.size() == 1 ? "key " : "keys ", listed(each));
}

std::string table_keys(Rows rows) {
  std::string keys;
  for (const ConversionChoice& row : rows) {
    keys += row.reads_table ? key_of(row) : "";
  }
  return keys;
}

std::string only_table_keys_read_it(Rows rows) {
  const std::string keys = table_keys(rows);
  return cat("only ", keys_text(keys), keys.size() == 1 ? " reads" : " read", " it");
}

std::string no_release(Rows rows) {
  return rows.size() == 1   ? "no release"
         : rows.size() == 2 ? "neither release"
                            : "none of the releases";
}

std::string no_release_size(Rows rows) {
  return neither(for_each_row(rows, [](const ConversionChoice& row, std::size_t i) {
    return cat(i == 0 ? "release " : "", row.short_name, " (", std::to_string(row.record_size),
               ")");
  }));
}

std::string no_release_record(Rows rows) {
  return neither(for_each_row(rows, [](const ConversionChoice& row, std::size_t i) {
    return cat(i == 0 ? "a release " : "a ", row.short_name, i == 0 ? " record (" : " one (",
               counted(row.record_size, "byte", "bytes"), ")");
  }));
}

std::string size_for_each_key(Rows rows) {
  return listed(for_each_row(rows,
                             [](const ConversionChoice& row, std::size_t) {
                               return cat(counted(row.record_size, "byte", "bytes"), " for key ",
                                          key_of(row));
                             }),
                ", ");
}

std::string table_releases(Rows rows) {
  std::vector<std::string> names;
  for (const ConversionChoice& row : rows) {
    if (row.reads_table) {
      names.emplace_back(row.short_name);
    }
  }
  return listed(names, " or ");
}

std::string with_each_key(Rows rows) {
  return listed(for_each_row(rows, [](const ConversionChoice& row, std::size_t) {
    return cat("with key ", key_of(row));
  }));
}

}  // namespace cnfconv::check
