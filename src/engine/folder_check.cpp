#include "engine/folder_check.h"

#include <algorithm>
#include <vector>

#include "conversion/dialogue.h"
#include "conversion/records.h"
#include "conversion/run.h"
#include "engine/predicting_files.h"
#include "engine/recording_console.h"

namespace cnfconv::check {
namespace {

KeyOutcome run_key(Folder& folder, char key) {
  KeyOutcome outcome;
  PredictingFiles files(folder);
  RecordingConsole console(static_cast<std::uint8_t>(key));
  RecordedReport report;
  try {
    outcome.status = run_conversion(console, files, report);
    outcome.report = without_line_end(report.line());
    if (!outcome.report.empty()) {
      outcome.end = KeyOutcome::End::kReport;
    } else if (outcome.status == status::kDone) {
      outcome.end = KeyOutcome::End::kCompleted;
    } else if (outcome.status == status::kTableNotOpened) {
      outcome.end = KeyOutcome::End::kAborted;
    } else {
      outcome.end = KeyOutcome::End::kBreak;
    }
  } catch (const Unpredictable& unpredictable) {
    outcome.end = KeyOutcome::End::kDepends;
    outcome.status = -1;
    outcome.depends_on = unpredictable.name;
    outcome.depends_kind = unpredictable.kind;
    outcome.depends_at_open = unpredictable.at_open;
  }
  outcome.last_line = console.screen().last_line();
  outcome.new_size = files.new_file_size();
  return outcome;
}

// The version text each key would carry over, by the run's own step, from
// the first bytes of a regular old file.
void read_versions(Folder& folder, OldFile& cnf) {
  OpenPrediction opened = folder.foresee_open(text::kOldFileName);
  cnf.open_failure = opened.failure;
  if (cnf.facts.kind != FileKind::kRegular) {
    return;
  }
  for (std::size_t i = 0; i < kConversionChoices.size(); ++i) {
    cnf.whole_record[i] = cnf.facts.size >= kConversionChoices[i].record_size;
    if (cnf.facts.size == kConversionChoices[i].record_size) {
      cnf.key = kConversionChoices[i].key;
    }
  }
  cnf.current = cnf.facts.size == kNewRecordSize;
  if (opened.way != OpenPrediction::Way::kOpened) {
    return;
  }
  cnf.head.resize(kMaxOldRecordSize);
  cnf.head.resize(opened.file.read_all(cnf.head).count);
  CnfRecord31a target{};
  for (std::size_t i = 0; i < kConversionChoices.size(); ++i) {
    const std::size_t size = kConversionChoices[i].record_size;
    if (cnf.head.size() >= size) {
      const std::span<const std::uint8_t> text =
          version_carry_over(std::span(cnf.head).first(size), target);
      cnf.version[i] = std::string(text.begin(), text.end());
    }
  }
}

}  // namespace

FolderReport check_folder(Folder& folder) {
  FolderReport report;
  report.problem = folder.problem();
  if (!report.problem.empty()) {
    return report;
  }
  report.cnf.facts = folder.facts(text::kOldFileName);
  read_versions(folder, report.cnf);
  report.xlt = folder.facts(text::kTableFileName);
  report.table = table_facts(folder, text::kTableFileName);
  report.new_cnf.facts = folder.facts(text::kNewFileName);
  {
    // The create as the run makes it: with the old file open, if it opens.
    PredictingFiles files(folder);
    FileHandle old_file = -1;
    try {
      old_file = files.open_read(text::kOldFileName).handle;
    } catch (const Unpredictable&) {
      old_file = -1;  // a device: the run may never get to the create
    }
    report.new_cnf.create =
        files.predict(text::kNewFileName, DistinctFrom{old_file, text::kTableFileName});
  }
  for (std::size_t i = 0; i < kConversionChoices.size(); ++i) {
    report.keys[i] = run_key(folder, kConversionChoices[i].key);
  }
  for (const std::string_view name : {text::kOldFileName, text::kTableFileName}) {
    if (folder.facts(name).kind != FileKind::kMissing) {
      continue;
    }
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    if (const NameFacts there = folder.facts(lower); there.kind != FileKind::kMissing) {
      report.other_case.push_back({name, lower});
    }
  }
  if (report.cnf.key != 0) {
    const KeyOutcome& called_for = report.keys[key_index(report.cnf.key)];
    report.converts = called_for.end == KeyOutcome::End::kCompleted;
    const ConversionChoice& choice = *choice_for(report.cnf.key);
    if (report.converts && report.cnf.head.size() >= choice.record_size) {
      report.changes = record_changes(report.cnf.head, choice, report.table.values);
    }
  }
  return report;
}

}  // namespace cnfconv::check
