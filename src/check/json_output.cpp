#include "check/json_output.h"

#include <optional>

#include "check/changes_output.h"
#include "check/screen.h"
#include "check/text_output.h"
#include "conversion/records.h"
#include "output/cat.h"
#include "output/json_text.h"

namespace cnfconv::check {
namespace {

constexpr std::string_view kNull = "null";

using Object = JsonObject;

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
  object.text("kind", kind_name(facts.kind)).text_or_null("link", facts.link);
  return object.number_or_null(
      "size", facts.kind == FileKind::kRegular ? std::optional(facts.size) : std::nullopt);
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
  object.number("open_code", cnf.open_failure);
  if (cnf.current) {
    object.text("release", kNewRelease);
  } else if (cnf.key != 0) {
    const ConversionChoice& choice = *choice_for(cnf.key);
    object.text("release", cat(choice.first, "-", choice.last));
  } else {
    object.null("release");
  }
  Object whole;
  Object version;
  for (std::size_t i = 0; i < kConversionChoices.size(); ++i) {
    const std::string key(1, kConversionChoices[i].key);
    whole.boolean(key, cnf.whole_record[i]);
    version.raw(key, optional_glyphs(cnf.version[i]));
  }
  object.raw("whole_record", whole.done());
  object.raw("version", version.done());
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
                  .number("line", table.invalid->line)
                  .number("column", table.invalid->column)
                  .text("token", glyphs(table.invalid_token, false))
                  .done();
  }
  std::string mark(kNull);
  if (table.mark) {
    mark = Object()
               .number("line", table.mark->line)
               .number("column", table.mark->column)
               .number("bytes_behind", table.behind_mark)
               .done();
  }
  const bool failed = table.read_failure != code::kNone;
  return name_fields(xlt)
      .number("open_code", table.open_failure)
      .boolean("read", table.read)
      .number_or_null("entries", read(table.entries))
      .number_or_null("first_line", line_of(table.first_entry))
      .number_or_null("last_line", line_of(table.last_entry))
      .raw("invalid", invalid)
      .number_or_null("read_error", failed ? std::optional(table.read_failure) : std::nullopt)
      .raw("mark", mark)
      .number_or_null("unread_from_line", table.unread_from_line)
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
      .text("create", create_name(file.create.way))
      .number("code", file.create.failure)
      .text_or_null("reason", file.create.reason)
      .text_or_null("target", file.create.target)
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
  object.text("end", end_name(key.end));
  if (key.end == KeyOutcome::End::kDepends) {
    object.null("status").null("report").text("last_line", key.last_line).null("new_cnf");
    return object.text("depends_on", key.depends_on).done();
  }
  object.number("status", static_cast<std::uint64_t>(key.status))
      .text_or_null("report", key.report)
      .text("last_line", key.last_line)
      .text("new_cnf", new_state(key));
  return object.null("depends_on").done();
}

}  // namespace

std::string json_report(const FolderReport& report, bool with_changes) {
  Object object;
  object.text("folder", report.folder)
      .text("folder_base64", base64(report.folder))
      .boolean("converts", report.converts)
      .text("reason", verdict(report));
  if (report.problem.empty() && report.cnf.key != 0) {
    object.text("key", std::string(1, report.cnf.key));
  } else {
    object.null("key");
  }
  object.text_or_null("problem", report.problem);
  if (!report.problem.empty()) {
    object.null("braxel_cnf").null("braxel_xlt").null("new_cnf").null("keys");
    return (with_changes ? object.null("changes") : object).done();
  }
  object.raw("braxel_cnf", cnf_object(report.cnf));
  object.raw("braxel_xlt", table_object(report.xlt, report.table));
  object.raw("new_cnf", new_object(report.new_cnf));
  Object keys;
  for (std::size_t i = 0; i < kConversionChoices.size(); ++i) {
    keys.raw(std::string(1, kConversionChoices[i].key), key_object(report.keys[i]));
  }
  object.raw("keys", keys.done());
  if (with_changes) {
    if (report.converts) {
      object.raw("changes", changes_array(report.changes));
    } else {
      object.null("changes");
    }
  }
  return object.done();
}

}  // namespace cnfconv::check
