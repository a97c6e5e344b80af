#include "engine/outcome_output.h"

#include "conversion/conversion_choice.h"
#include "conversion/dialogue.h"
#include "engine/changes_output.h"
#include "engine/folder_check.h"
#include "engine/outcome_fields.h"
#include "output/cat.h"
#include "output/json_text.h"
#include "output/quote.h"

namespace cnfconv::upgrade {
namespace {

std::string key_text(char key) { return {key}; }

// The name of a field of the JSON line, from its table (json_fields.h).
consteval std::string_view field(std::string_view name) { return field_name(kUpgradeFields, name); }

// "release 2.0 - 2.3 (key 1)"
std::string release_text(char key) {
  const ConversionChoice& choice = *choice_for(key);
  return cat("release ", choice.first, " - ", choice.last, " (key ", key_text(key), ")");
}

// What a folder came to, in words; in a dry run, what it would come to.
std::string what_became(const FolderOutcome& outcome, const Task& task) {
  const bool dry = task.dry_run;
  const std::string ending = ending_text(outcome);
  const std::string reason =
      cat(ending, !ending.empty() && !outcome.reason.empty() ? "; " : "", outcome.reason);
  switch (outcome.action) {
    case Action::kUpgraded:
      return dry ? cat("would be upgraded from ", release_text(outcome.key),
                       "; the old record would be kept as ", kBackupName)
                 : cat("upgraded from ", release_text(outcome.key), "; the old record is ",
                       kBackupName);
    case Action::kAlready:
      // Undone already, or never upgraded: the reason tells which.
      return task.undo ? reason : cat("already release ", kNewRelease);
    case Action::kSkipped:
      return cat(dry ? "would be skipped: " : "skipped: ", reason);
    case Action::kFailed:
      return cat(dry ? "would fail: " : "failed: ", reason);
    case Action::kUndone:
      return dry ? cat("would be undone: ", kBackupName, " would be ", text::kOldFileName, " again")
                 : cat("undone: ", kBackupName, " is ", text::kOldFileName, " again");
    case Action::kUnreachable:
      break;
  }
  return cat("cannot be looked at: ", reason);
}

std::string_view action_name(Action action) {
  switch (action) {
    case Action::kUpgraded:
      return "upgraded";
    case Action::kAlready:
      return "already";
    case Action::kSkipped:
      return "skipped";
    case Action::kFailed:
      return "failed";
    case Action::kUndone:
      return "undone";
    case Action::kUnreachable:
      break;
  }
  return "unreachable";
}

// "; BRAXEL.$$$, left by an earlier run, removed".
std::string removals(const FolderOutcome& outcome, const Task& task) {
  std::string out;
  for (const std::string& name : outcome.removed) {
    out +=
        cat("; ", name, ", left by an earlier run, ", task.dry_run ? "would be " : "", "removed");
  }
  return out;
}

}  // namespace

std::string text_line(const std::string& folder, const FolderOutcome& outcome, const Task& task,
                      const NameStyle& names) {
  return cat(names.quote(folder, false), ": ", what_became(outcome, task), removals(outcome, task),
             outcome.warning.empty() ? "" : "; warning: ", outcome.warning);
}

std::string changes_text(const FolderOutcome& outcome, const Task& task) {
  std::string out;
  if (task.diff && outcome.action == Action::kUpgraded) {
    for (const RecordChange& change : outcome.changes) {
      out += cat("  ", check::change_line(change), "\n");
    }
  }
  return out;
}

std::string json_line(const std::string& folder, const FolderOutcome& outcome, const Task& task) {
  JsonObject object;
  object.text(field("folder"), folder).text(field("folder_base64"), base64(folder));
  object.text(field("action"), action_name(outcome.action)).boolean(field("dry_run"), task.dry_run);
  if (outcome.key != 0) {
    const ConversionChoice& choice = *choice_for(outcome.key);
    object.text(field("key"), key_text(outcome.key))
        .text(field("release"), cat(choice.first, "-", choice.last));
  } else if (outcome.action == Action::kAlready && !task.undo) {
    object.null(field("key")).text(field("release"), kNewRelease);
  } else {
    object.null(field("key")).null(field("release"));
  }
  object.number_or_null(field("status"), outcome.status);
  object.text_or_null(field("report"), outcome.report)
      .text_or_null(field("reason"), outcome.reason);
  if (outcome.backup) {
    object.text(field("backup"), kBackupName);
  } else {
    object.null(field("backup"));
  }
  object.text_or_null(field("warning"), outcome.warning);
  object.texts(field("removed"), outcome.removed);
  if (task.diff) {
    if (outcome.action == Action::kUpgraded) {
      object.raw(field("changes"), check::changes_array(outcome.changes));
    } else {
      object.null(field("changes"));
    }
  }
  return object.done();
}

void Tally::add(const FolderOutcome& outcome) {
  unsynced += outcome.warning.empty() ? 0 : 1;
  switch (outcome.action) {
    case Action::kUpgraded:
      ++upgraded;
      break;
    case Action::kAlready:
      ++already;
      break;
    case Action::kSkipped:
      ++skipped;
      break;
    case Action::kUndone:
      ++undone;
      break;
    case Action::kFailed:
    case Action::kUnreachable:
      ++failed;
      break;
  }
}

std::string tally_text(const Tally& tally, const Task& task) {
  const bool dry = task.dry_run;
  std::string out;
  if (task.undo) {
    out = cat(std::to_string(tally.undone), dry ? " would be undone, " : " undone, ",
              std::to_string(tally.already), " with nothing to undo, ");
  } else {
    out = cat(std::to_string(tally.upgraded), dry ? " would be upgraded, " : " upgraded, ",
              std::to_string(tally.already), " already, ");
  }
  out += cat(std::to_string(tally.skipped), " skipped, ", std::to_string(tally.failed),
             dry ? " would fail" : " failed");
  if (tally.unsynced > 0) {
    out += cat("; ", std::to_string(tally.unsynced), " not synced");
  }
  return out;
}

std::string summary_line(const Tally& tally, const Task& task) {
  return cat(counted(tally.total(), "folder", "folders"),
             task.dry_run ? " (dry run: nothing changed)" : "", ": ", tally_text(tally, task));
}

}  // namespace cnfconv::upgrade
