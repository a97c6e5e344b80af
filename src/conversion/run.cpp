// The run, from the banner to its exit status.  A failure check that finds
// a code pending, and a break request acted on at a console write or a key
// read, end the run from inside Session by throwing RunEnded, which
// run_conversion catches; every other ending is written out below.

#include "conversion/run.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "conversion/conversion_choice.h"
#include "conversion/dialogue.h"
#include "conversion/menu.h"
#include "conversion/records.h"
#include "conversion/session.h"
#include "conversion/translation_table_file.h"

namespace cnfconv {
namespace {

// The failure code of a transfer that moved `count` of `wanted` bytes.  A
// transfer cut short by a break has none: the break ends the run at the
// next point that looks for one.
FailureCode outcome(const TransferResult& result, std::size_t wanted, FailureCode short_code) {
  if (result.failure != code::kNone) {
    return result.failure;
  }
  return result.count < wanted && !result.broken ? short_code : code::kNone;
}

// The records and the table's read buffer are fixed buffers in static
// storage, as a run holds them from start to end, so no stack frame is
// larger than a few hundred bytes.  The heap holds only what lives for
// one write: each line shown is a string with its line end, which the
// console renders into another, and the end of the run is an exception
// (a key 1 run makes 46 allocations in all, the C++ runtime's own pool at
// start-up among them).  The old record's buffer holds the record of
// whichever release the menu chose.  Each thread has its own, so that runs
// in threads side by side (cnfupgrade -j) share none.
struct RunBuffers {
  std::array<std::uint8_t, kMaxOldRecordSize> old_record;
  CnfRecord31a new_record;
  std::array<std::uint8_t, kTranslationBufferSize> table;
};
thread_local RunBuffers g_buffers;

class ConversionRun {
 public:
  ConversionRun(Console& console, FileSystem& files, ReportSink& report)
      : files_(files), session_(console, report), table_(files, session_, g_buffers.table) {}

  [[noreturn]] void execute();

 private:
  void open_files();
  void read_old_record();
  void move_old_data();
  void write_new_record();
  void close_files();

  FileSystem& files_;
  Session session_;
  TranslationTableFile table_;
  const ConversionChoice* choice_ = nullptr;
  FileHandle old_file_ = -1;
  FileHandle new_file_ = -1;
  std::span<std::uint8_t> old_;
  CnfRecord31a& new_ = g_buffers.new_record;
};

void ConversionRun::execute() {
  session_.show(text::kBanner, CheckSite::kBanner);
  choice_ = run_menu(session_);
  if (choice_ == nullptr) {
    session_.end(status::kDone);  // 'Q': nothing more is written
  }
  session_.show("", CheckSite::kSpacer1);
  session_.show("", CheckSite::kSpacer2);
  open_files();
  if (choice_->reads_table) {
    session_.show(text::kOpeningXlt, CheckSite::kNewFileCreate);
    if (!table_.open()) {
      session_.show("", CheckSite::kTableAbortSpacer);
      session_.show(text::kXltMissing, CheckSite::kTableAbortMessage);
      session_.end(status::kTableNotOpened);
    }
  }
  read_old_record();
  zero_fill(new_);
  move_old_data();
  if (choice_->reads_table) {
    space_fill(new_);
    session_.show(text::kMovingTable, CheckSite::kMovingTable);
    table_.read(new_);
  }
  session_.show(text::kCreatingOutputTable, CheckSite::kCreatingOutputTable);
  output_translate_table(new_);
  write_new_record();
  close_files();
  session_.show(text::kDone, CheckSite::kDone);
  session_.show("", CheckSite::kDoneSpacer);
  session_.show(text::kReminder, CheckSite::kReminder);
  session_.end(status::kDone);
}

// The open and the create have no failure check of their own: a failure
// stays pending, and the check of the line shown next reports it.
void ConversionRun::open_files() {
  session_.show(text::kOpeningCnf, CheckSite::kOpeningCnf);
  const OpenResult old_file = files_.open_read(text::kOldFileName);
  old_file_ = old_file.handle;
  session_.set_pending(old_file.failure);

  session_.show(text::kCreatingNew, CheckSite::kOldFileOpen);
  // NEW.CNF may be another name of an old file: the create finds out
  // before it cuts anything.
  const OpenResult new_file =
      files_.create(text::kNewFileName, DistinctFrom{old_file_, text::kTableFileName});
  new_file_ = new_file.handle;
  session_.set_pending(new_file.failure);
}

// The read runs even while a failure is pending; its own failure replaces
// the pending one.
void ConversionRun::read_old_record() {
  old_ = std::span(g_buffers.old_record).first(choice_->record_size);
  std::fill(old_.begin(), old_.end(), 0);  // nothing of an earlier run in the same process
  const FailureCode failure =
      outcome(read_all(files_, old_file_, old_), old_.size(), code::kShortRead);
  if (failure != code::kNone) {
    session_.set_pending(failure);
  }
  session_.check(CheckSite::kOldRecordRead);
}

void ConversionRun::move_old_data() {
  session_.show(text::kMovingOldData, CheckSite::kMovingOldData);
  carry_over_span(old_, choice_->carry_over, new_);
  session_.write(text::kMovingVersion);
  session_.check(CheckSite::kMovingVersion);
  const std::span<const std::uint8_t> version = version_carry_over(old_, new_);
  std::string line(version.begin(), version.end());
  line += text::kLineEnd;
  session_.write(line);
  session_.check(CheckSite::kVersionText);
}

void ConversionRun::write_new_record() {
  const FailureCode failure =
      outcome(files_.write(new_file_, new_), new_.size(), code::kShortWrite);
  if (failure != code::kNone) {
    session_.set_pending(failure);
  }
  session_.check(CheckSite::kNewRecordWrite);
}

void ConversionRun::close_files() {
  (void)files_.close(old_file_);  // only read: nothing of it can be lost
  session_.check(CheckSite::kOldFileClose);
  // A write error that the system reports only at the close (as network
  // file systems do) fails the write after all.
  if (const FailureCode failure = files_.close(new_file_); failure != code::kNone) {
    session_.set_pending(failure);
  }
  session_.check(CheckSite::kNewFileClose);
  if (choice_->reads_table) {
    table_.close();
    session_.check(CheckSite::kTableFileClose);
  }
}

}  // namespace

int run_conversion(Console& console, FileSystem& files, ReportSink& report) {
  try {
    console.prepare();
    ConversionRun run(console, files, report);
    run.execute();
  } catch (const RunEnded& ended) {
    return ended.status;
  } catch (...) {
    // Every ending of the run releases the console in its place; an
    // exception nobody expected gives it back here.
    console.release();
    throw;
  }
}

}  // namespace cnfconv
