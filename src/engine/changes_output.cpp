#include "engine/changes_output.h"

#include <optional>
#include <string_view>

#include "conversion/dialogue.h"
#include "engine/screen.h"
#include "output/cat.h"
#include "output/json_text.h"

namespace cnfconv::check {
namespace {

std::string range_text(ByteRange range) {
  return cat(std::to_string(range.first), "-", std::to_string(range.last));
}

std::string bytes_text(std::size_t n) { return counted(n, "byte", "bytes"); }

std::string version_text(const std::string& text) { return cat("\"", glyphs(text, true), "\""); }

std::string_view value_name(SetByConversion::Value value) {
  switch (value) {
    case SetByConversion::Value::kSpaces:
      return "spaces";
    case SetByConversion::Value::kIdentity:
      return "identity";
    case SetByConversion::Value::kZero:
      break;
  }
  return "zero";
}

struct Line {
  std::string operator()(const CarriedOver& c) const {
    return cat("carried over: old bytes ", range_text(c.old_range), " to new bytes ",
               range_text(c.new_range), " (", bytes_text(c.new_range.size()), ")");
  }
  std::string operator()(const Dropped& d) const {
    return cat("dropped: old bytes ", range_text(d.old_range), " (", bytes_text(d.old_range.size()),
               ", ", std::to_string(d.not_zero), " not zero)");
  }
  std::string operator()(const SetByConversion& s) const {
    const std::string lead =
        cat("set: new bytes ", range_text(s.new_range), " (", bytes_text(s.new_range.size()), ")");
    switch (s.value) {
      case SetByConversion::Value::kZero:
        return cat(lead, " to zero");
      case SetByConversion::Value::kIdentity:
        return cat(lead, " to the output table, the identity");
      case SetByConversion::Value::kSpaces:
        break;
    }
    return cat(lead, " to spaces; ",
               s.old_bytes == 0 ? std::string("the old record has no bytes there")
                                : cat(std::to_string(s.old_differ), " of the ",
                                      bytes_text(s.old_bytes), " the old record has there differ"));
  }
  std::string operator()(const InputTable& t) const {
    const std::string to = cat("new bytes ", range_text(t.new_range));
    if (t.carried) {
      return cat("input table: carried over, old bytes ", range_text(t.new_range), " to ", to, " (",
                 bytes_text(t.new_range.size()), ")");
    }
    return cat("input table: from ", text::kTableFileName, " to ", to, " (",
               counted(t.entries, "entry", "entries"), ", ", std::to_string(t.not_identity),
               " differ from the identity)");
  }
  std::string operator()(const VersionCarried& v) const {
    std::string out =
        cat("version: old bytes ", range_text(v.old_range), " ", version_text(v.old_text),
            " (length ", std::to_string(v.old_length), ") to new bytes ", range_text(v.new_range),
            " ", version_text(v.new_text), " (length ", std::to_string(v.new_length), ")");
    if (v.cut()) {
      out += cat(", cut to ", std::to_string(v.new_length), " characters");
    }
    if (v.behind > 0) {
      out += cat("; ", bytes_text(v.behind), " behind the text not carried (",
                 std::to_string(v.behind_not_zero), " not zero)");
    }
    return out;
  }
};

// The ranges every object has, null where a change has none.
JsonObject ranges(std::string_view change, const RecordChange& whole,
                  std::optional<ByteRange> old_range, std::optional<ByteRange> new_range) {
  JsonObject object(256);
  object.text("change", change).text("text", change_line(whole));
  const auto first = [](std::optional<ByteRange> r) {
    return r ? std::optional<std::uint64_t>(r->first) : std::nullopt;
  };
  const auto last = [](std::optional<ByteRange> r) {
    return r ? std::optional<std::uint64_t>(r->last) : std::nullopt;
  };
  object.number_or_null("old_first", first(old_range)).number_or_null("old_last", last(old_range));
  object.number_or_null("new_first", first(new_range)).number_or_null("new_last", last(new_range));
  return object.number("length", (new_range ? new_range : old_range)->size());
}

struct Object {
  const RecordChange& whole;

  std::string operator()(const CarriedOver& c) const {
    return ranges("carried", whole, c.old_range, c.new_range).done();
  }
  std::string operator()(const Dropped& d) const {
    JsonObject object = ranges("dropped", whole, d.old_range, std::nullopt);
    object.number("not_zero", d.not_zero);
    return std::move(object).done();
  }
  std::string operator()(const SetByConversion& s) const {
    const bool spaces = s.value == SetByConversion::Value::kSpaces;
    const auto if_spaces = [spaces](std::size_t n) {
      return spaces ? std::optional<std::uint64_t>(n) : std::nullopt;
    };
    JsonObject object = ranges("set", whole, std::nullopt, s.new_range);
    object.text("value", value_name(s.value))
        .number_or_null("old_bytes", if_spaces(s.old_bytes))
        .number_or_null("old_differ", if_spaces(s.old_differ));
    return std::move(object).done();
  }
  std::string operator()(const InputTable& t) const {
    const auto if_read = [&t](std::size_t n) {
      return t.carried ? std::nullopt : std::optional<std::uint64_t>(n);
    };
    JsonObject object =
        ranges("table", whole, t.carried ? std::optional(t.new_range) : std::nullopt, t.new_range);
    object.text("source", t.carried ? std::string_view("old_record") : text::kTableFileName)
        .number_or_null("entries", if_read(t.entries))
        .number_or_null("not_identity", if_read(t.not_identity));
    return std::move(object).done();
  }
  std::string operator()(const VersionCarried& v) const {
    JsonObject object = ranges("version", whole, v.old_range, v.new_range);
    object.text("old_text", glyphs(v.old_text, false))
        .text("new_text", glyphs(v.new_text, false))
        .number("old_length", v.old_length)
        .number("new_length", v.new_length)
        .boolean("cut", v.cut())
        .number("behind", v.behind)
        .number("behind_not_zero", v.behind_not_zero);
    return std::move(object).done();
  }
};

}  // namespace

std::string change_line(const RecordChange& change) { return std::visit(Line{}, change); }

std::string change_object(const RecordChange& change) { return std::visit(Object{change}, change); }

std::string changes_array(std::span<const RecordChange> changes) {
  std::string out;
  out.reserve(changes.size() * 256);
  out += '[';
  for (const RecordChange& change : changes) {
    if (out.size() > 1) {
      out += ',';
    }
    out += change_object(change);
  }
  out += ']';
  return out;
}

}  // namespace cnfconv::check
