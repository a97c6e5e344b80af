#include "upgrade/outcome_output.h"

#include "check/changes_output.h"
#include "check/folder_check.h"
#include "conversion/conversion_choice.h"
#include "output/cat.h"
#include "output/json_text.h"
#include "output/quote.h"

namespace cnfconv::upgrade {
namespace {

std::string key_text(char key) { return {key}; }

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
                       "; the old record would be kept as BRAXEL.OLD")
                 : cat("upgraded from ", release_text(outcome.key), "; the old record is ",
                       kBackupName);
    case Action::kAlready:
      return cat("already release ", kNewRelease);
    case Action::kSkipped:
      return cat(dry ? "would be skipped: " : "skipped: ", reason);
    case Action::kFailed:
      return cat(dry ? "would fail: " : "failed: ", reason);
    case Action::kUndone:
      return dry ? cat("would be undone: ", kBackupName, " would be BRAXEL.CNF again")
                 : cat("undone: ", kBackupName, " is BRAXEL.CNF again");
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

}  // namespace

std::string text_line(const std::string& folder, const FolderOutcome& outcome, const Task& task,
                      bool utf8) {
  return cat(quote_name(folder, utf8), ": ", what_became(outcome, task));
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
  object.text("folder", folder).text("folder_base64", base64(folder));
  object.text("action", action_name(outcome.action)).boolean("dry_run", task.dry_run);
  if (outcome.key != 0) {
    const ConversionChoice& choice = *choice_for(outcome.key);
    object.text("key", key_text(outcome.key)).text("release", cat(choice.first, "-", choice.last));
  } else if (outcome.action == Action::kAlready || outcome.action == Action::kUndone) {
    object.null("key").text("release", kNewRelease);
  } else {
    object.null("key").null("release");
  }
  object.number_or_null("status", outcome.status);
  object.text_or_null("report", outcome.report).text_or_null("reason", outcome.reason);
  if (outcome.backup) {
    object.text("backup", kBackupName);
  } else {
    object.null("backup");
  }
  if (task.diff) {
    if (outcome.action == Action::kUpgraded) {
      object.raw("changes", check::changes_array(outcome.changes));
    } else {
      object.null("changes");
    }
  }
  return object.done();
}

void Tally::add(Action action) {
  switch (action) {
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
    out = cat(std::to_string(tally.undone), dry ? " would be undone, " : " undone, ");
  } else {
    out = cat(std::to_string(tally.upgraded), dry ? " would be upgraded, " : " upgraded, ",
              std::to_string(tally.already), " already, ");
  }
  return out + cat(std::to_string(tally.skipped), " skipped, ", std::to_string(tally.failed),
                   dry ? " would fail" : " failed");
}

std::string summary_line(const Tally& tally, const Task& task) {
  return cat(counted(tally.total(), "folder", "folders"),
             task.dry_run ? " (dry run: nothing changed)" : "", ": ", tally_text(tally, task));
}

}  // namespace cnfconv::upgrade
