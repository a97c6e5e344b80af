#include "engine/json_output.h"

#include <optional>

#include "conversion/records.h"
#include "engine/changes_output.h"
#include "engine/report_fields.h"
#include "engine/screen.h"
#include "engine/text_output.h"
#include "output/cat.h"
#include "output/json_text.h"

namespace cnfconv::check {
namespace {

constexpr std::string_view kNull = "null";

using Object = JsonObject;

// The names of the fields, each from its table (json_fields.h).
consteval std::string_view top_field(std::string_view name) {
  return field_name(kCheckFields, name);
}
consteval std::string_view file_field(std::string_view name) {
  return field_name(kNameFields, name);
}
consteval std::string_view cnf_field(std::string_view name) { return field_name(kCnfFields, name); }
consteval std::string_view xlt_field(std::string_view name) { return field_name(kXltFields, name); }
consteval std::string_view invalid_field(std::string_view name) {
  return field_name(kInvalidFields, name);
}
consteval std::string_view mark_field(std::string_view name) {
  return field_name(kMarkFields, name);
}
consteval std::string_view new_field(std::string_view name) {
  return field_name(kNewCnfFields, name);
}
consteval std::string_view key_field(std::string_view name) { return field_name(kKeyFields, name); }

std::string_view kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::kMissing:
      return "missing";
    case FileKind::kRegular:
      return "file";
    case FileKind::kDirectory:
      return "folder";
    case FileKind::kFifo:
      return "fifo";
    case FileKind::kDevice:
      return "device";
    case FileKind::kSocket:
      return "socket";
    case FileKind::kUnreachable:
      break;
  }
  return "unreachable";
}

// The fields every file has: "kind", "link", "size".
Object name_fields(const NameFacts& facts) {
  Object object;
  object.text(file_field("kind"), kind_name(facts.kind))
      .text_or_null(file_field("link"), facts.link);
  return object.number_or_null(file_field("size"), facts.kind == FileKind::kRegular
                                                       ? std::optional(facts.size)
                                                       : std::nullopt);
}

// The bytes as the screen shows them, or null.
std::string optional_glyphs(const std::optional<std::string>& bytes) {
  if (!bytes) {
    return std::string(kNull);
  }
  return json_string(glyphs(*bytes, false));
}

std::string cnf_object(const OldFile& cnf) {
  Object object = name_fields(cnf.facts);
  object.number(cnf_field("open_code"), cnf.open_failure);
  if (cnf.current) {
    object.text(cnf_field("release"), kNewRelease);
  } else if (cnf.key != 0) {
    const ConversionChoice& choice = *choice_for(cnf.key);
    object.text(cnf_field("release"), cat(choice.first, "-", choice.last));
  } else {
    object.null(cnf_field("release"));
  }
  Object whole;
  Object version;
  for (std::size_t i = 0; i < kConversionChoices.size(); ++i) {
    const std::string key(1, kConversionChoices[i].key);
    whole.boolean(key, cnf.whole_record[i]);
    version.raw(key, optional_glyphs(cnf.version[i]));
  }
  object.raw(cnf_field("whole_record"), whole.done());
  object.raw(cnf_field("version"), version.done());
  return object.done();
}

std::string table_object(const NameFacts& xlt, const TableFacts& table) {
  const auto read = [&table](std::uint64_t value) {
    return table.read ? std::optional(value) : std::nullopt;
  };
  const auto line_of = [](const std::optional<TextPlace>& at) {
    return at ? std::optional(at->line) : std::nullopt;
  };
  std::string invalid(kNull);
  if (table.invalid) {
    invalid = Object()
                  .number(invalid_field("line"), table.invalid->line)
                  .number(invalid_field("column"), table.invalid->column)
                  .text(invalid_field("token"), glyphs(table.invalid_token, false))
                  .done();
  }
  std::string mark(kNull);
  if (table.mark) {
    mark = Object()
               .number(mark_field("line"), table.mark->line)
               .number(mark_field("column"), table.mark->column)
               .number(mark_field("bytes_behind"), table.behind_mark)
               .done();
  }
  const bool failed = table.read_failure != code::kNone;
  return name_fields(xlt)
      .number(xlt_field("open_code"), table.open_failure)
      .boolean(xlt_field("read"), table.read)
      .number_or_null(xlt_field("entries"), read(table.entries))
      .number_or_null(xlt_field("first_line"), line_of(table.first_entry))
      .number_or_null(xlt_field("last_line"), line_of(table.last_entry))
      .raw(xlt_field("invalid"), invalid)
      .number_or_null(xlt_field("read_error"),
                      failed ? std::optional(table.read_failure) : std::nullopt)
      .raw(xlt_field("mark"), mark)
      .number_or_null(xlt_field("unread_from_line"), table.unread_from_line)
      .done();
}

std::string_view create_name(CreatePrediction::Way way) {
  switch (way) {
    case CreatePrediction::Way::kCreates:
      return "creates";
    case CreatePrediction::Way::kCreatesThroughLink:
      return "creates_through_link";
    case CreatePrediction::Way::kReplaces:
      return "replaces";
    case CreatePrediction::Way::kRefused:
      return "refused";
    case CreatePrediction::Way::kUnknown:
      break;
  }
  return "unknown";
}

std::string new_object(const NewFile& file) {
  return name_fields(file.facts)
      .text(new_field("create"), create_name(file.create.way))
      .number(new_field("code"), file.create.failure)
      .text_or_null(new_field("reason"), file.create.reason)
      .text_or_null(new_field("target"), file.create.target)
      .done();
}

std::string_view end_name(KeyOutcome::End end) {
  switch (end) {
    case KeyOutcome::End::kCompleted:
      return "completed";
    case KeyOutcome::End::kAborted:
      return "aborted";
    case KeyOutcome::End::kReport:
      return "report";
    case KeyOutcome::End::kBreak:
      return "break";
    case KeyOutcome::End::kDepends:
      break;
  }
  return "depends";
}

// NEW.CNF after the run: "untouched", "empty", "partial" or "complete".
std::string_view new_state(const KeyOutcome& key) {
  if (!key.new_size) {
    return "untouched";
  }
  if (*key.new_size == 0) {
    return "empty";
  }
  return *key.new_size < kNewRecordSize ? "partial" : "complete";
}

std::string key_object(const KeyOutcome& key) {
  Object object;
  object.text(key_field("end"), end_name(key.end));
  if (key.end == KeyOutcome::End::kDepends) {
    object.null(key_field("status"))
        .null(key_field("report"))
        .text(key_field("last_line"), key.last_line)
        .null(key_field("new_cnf"));
    return object.text(key_field("depends_on"), key.depends_on).done();
  }
  object.number(key_field("status"), static_cast<std::uint64_t>(key.status))
      .text_or_null(key_field("report"), key.report)
      .text(key_field("last_line"), key.last_line)
      .text(key_field("new_cnf"), new_state(key));
  return object.null(key_field("depends_on")).done();
}

}  // namespace

std::string json_report(const FolderReport& report, bool with_changes) {
  Object object;
  object.text(top_field("folder"), report.folder)
      .text(top_field("folder_base64"), base64(report.folder))
      .boolean(top_field("converts"), report.converts)
      .text(top_field("reason"), verdict(report));
  if (report.problem.empty() && report.cnf.key != 0) {
    object.text(top_field("key"), std::string(1, report.cnf.key));
  } else {
    object.null(top_field("key"));
  }
  object.text_or_null(top_field("problem"), report.problem);
  if (!report.problem.empty()) {
    object.null(top_field("braxel_cnf"))
        .null(top_field("braxel_xlt"))
        .null(top_field("new_cnf"))
        .null(top_field("keys"));
    return (with_changes ? object.null(top_field("changes")) : object).done();
  }
  object.raw(top_field("braxel_cnf"), cnf_object(report.cnf));
  object.raw(top_field("braxel_xlt"), table_object(report.xlt, report.table));
  object.raw(top_field("new_cnf"), new_object(report.new_cnf));
  Object keys;
  for (std::size_t i = 0; i < kConversionChoices.size(); ++i) {
    keys.raw(std::string(1, kConversionChoices[i].key), key_object(report.keys[i]));
  }
  object.raw(top_field("keys"), keys.done());
  if (with_changes) {
    if (report.converts) {
      object.raw(top_field("changes"), changes_array(report.changes));
    } else {
      object.null(top_field("changes"));
    }
  }
  return object.done();
}

}  // namespace cnfconv::check
