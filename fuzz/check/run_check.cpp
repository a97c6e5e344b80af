#include "run_check.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "conversion/run.h"
#include "failure_codes.h"
#include "input_bytes.h"
#include "screen_paths.h"
#include "support/expected_run.h"
#include "support/memory_files.h"
#include "support/scripted_console.h"
#include "table_reference.h"
#include "watched_files.h"

namespace cnfconv::fuzz {
namespace {

using testing::Bytes;
using Fs = testing::MemoryFileSystem;

using testing::kBreakLine;
using testing::kCrLf;
const std::string& kOld = testing::kOldName;
const std::string& kNew = testing::kNewName;
const std::string& kTable = testing::kTableName;

constexpr std::size_t kKeysMax = 8;
constexpr std::size_t kNewRecordSize = 3072;
constexpr std::size_t kLengthMax = 4200;
constexpr std::size_t kEarlierNewSize = 100;

enum class BreakKind : std::uint8_t { kNone, kAtKeyRead, kAfterWrite, kAtFileCall };

// What stands behind each name.  A stream is a FIFO: it gives its bytes in
// pieces and then ends, or waits for more until the user breaks.
enum class OldKind : std::uint8_t { kAbsent, kFolder, kFile, kMovedToNew, kStream, kZeros };
enum class TableKind : std::uint8_t { kAbsent, kFolder, kFile, kStaysOpen, kEnds, kZeros };
enum class NewKind : std::uint8_t {
  kAbsent,
  kFile,
  kReadOnly,
  kFolder,
  kLinkOfOld,    // a hard link of BRAXEL.CNF
  kLinkToTable,  // a symbolic link to BRAXEL.XLT
  kNullDevice,
  kFifo,
};

constexpr OldKind kOldKinds[] = {OldKind::kAbsent, OldKind::kFolder, OldKind::kFile,
                                 OldKind::kFile,   OldKind::kFile,   OldKind::kMovedToNew,
                                 OldKind::kStream, OldKind::kZeros};
constexpr TableKind kTableKinds[] = {TableKind::kAbsent, TableKind::kFolder,    TableKind::kFile,
                                     TableKind::kFile,   TableKind::kStaysOpen, TableKind::kEnds,
                                     TableKind::kZeros,  TableKind::kFile};
constexpr std::size_t kOldPiece = 100;
constexpr std::size_t kTablePiece = 16;

// Everything the input chose.
struct Case {
  std::vector<std::uint8_t> keys;
  BreakKind break_kind = BreakKind::kNone;
  std::uint8_t break_at = 0;
  std::optional<Fs::Fault> fault;
  std::size_t capacity = SIZE_MAX;
  NewKind new_kind = NewKind::kAbsent;
  OldKind old_kind = OldKind::kAbsent;
  Bytes old_bytes;  // what BRAXEL.CNF holds, or gives when read
  TableKind table_kind = TableKind::kAbsent;
  Bytes table_bytes;

  // What reading the old file gives: nothing for no file.
  [[nodiscard]] std::optional<Bytes> old_gives() const {
    if (old_kind == OldKind::kAbsent || old_kind == OldKind::kFolder) {
      return std::nullopt;
    }
    return old_kind == OldKind::kZeros ? Bytes(kLengthMax, 0) : old_bytes;
  }
};

std::optional<Fs::Fault> decode_fault(InputBytes& in) {
  static const Fs::Op kOps[] = {Fs::Op::kOpenRead, Fs::Op::kCreate, Fs::Op::kRead, Fs::Op::kWrite,
                                Fs::Op::kClose};
  static const std::string* const kNames[] = {&kOld, &kNew, &kTable};
  const std::uint8_t kind = in.byte() % 6;
  const std::string& name = *kNames[in.byte() % 3];
  const std::uint8_t code_pick = in.byte();
  const std::uint8_t transfer = in.byte();
  const std::uint8_t occurrence = in.byte();
  if (kind == 0) {
    return std::nullopt;
  }
  Fs::Fault f{kOps[kind - 1], name, file_failure_code(code_pick), std::nullopt, occurrence % 3};
  // A read or a write may also move fewer bytes without failing; an open
  // or a create that fails always has a code.
  const bool transfer_op = f.op == Fs::Op::kRead || f.op == Fs::Op::kWrite;
  if (transfer_op && code_pick == 0) {
    f.failure = code::kNone;
  }
  if (transfer != 0xFF) {
    f.transfer = std::size_t{transfer} * 16;
  }
  return f;
}

// The lengths an old file takes most often: each release's record, then
// each one byte short of it.
std::size_t telling_length(std::size_t pick) {
  const std::size_t releases = testing::kReleases.size();
  return pick < releases ? testing::kReleases[pick].record_size
                         : testing::kReleases[pick - releases].record_size - 1;
}

Bytes decode_old_file(InputBytes& in) {
  const std::uint8_t pick = in.byte();
  const std::uint16_t length_word = in.word();
  const std::size_t length =
      pick < 2 * testing::kReleases.size() ? telling_length(pick) : length_word % kLengthMax;
  Bytes b(length);
  for (std::size_t i = 0; i < length; ++i) {
    b[i] = static_cast<std::uint8_t>((i * 13 + 5) & 0xFF);
  }
  for (const testing::Release& release : testing::kReleases) {
    const std::size_t at = testing::version_offset(release.key);
    const auto version = in.bytes(5);
    for (std::size_t i = 0; i < version.size() && at + i < length; ++i) {
      b[at + i] = version[i];
    }
  }
  return b;
}

Case decode(std::span<const std::uint8_t> input) {
  InputBytes in(input);
  Case c;
  const auto keys = in.bytes(in.byte() % (kKeysMax + 1));
  c.keys.assign(keys.begin(), keys.end());
  c.break_kind = static_cast<BreakKind>(in.byte() % 4);
  c.break_at = in.byte();
  c.fault = decode_fault(in);
  if (const std::uint8_t cap = in.byte(); cap != 0) {
    c.capacity = std::size_t{cap} * 16;
  }
  c.new_kind = static_cast<NewKind>(in.byte() % 8);
  c.old_kind = kOldKinds[in.byte() % 8];
  c.old_bytes = decode_old_file(in);
  c.table_kind = kTableKinds[in.byte() % 8];
  const auto table = in.rest();
  c.table_bytes.assign(table.begin(), table.end());
  return c;
}

// The menu's answer to the keys: a release's key or 'Q', or 0 when the
// keys run out or meet the break first.
char menu_answer(const Case& c) {
  const std::size_t stop =
      c.break_kind == BreakKind::kAtKeyRead
          ? std::min<std::size_t>(c.break_at % (c.keys.size() + 1), c.keys.size())
          : c.keys.size();
  for (std::size_t i = 0; i < stop; ++i) {
    std::uint8_t k = c.keys[i];
    if (k >= 'a' && k <= 'z') {
      k = static_cast<std::uint8_t>(k - 'a' + 'A');
    }
    if (testing::is_release_key(static_cast<char>(k)) || k == 'Q') {
      return static_cast<char>(k);
    }
  }
  return 0;
}

// The version text a new record takes from an old file of the release.
std::string version_text(const Case& c, char key) {
  const std::optional<Bytes> old = c.old_gives();
  return old ? testing::version_of(key, *old) : std::string();
}

// The record a completed run writes, worked out from the old files alone.
Bytes expected_record(const Case& c, char key) {
  const Bytes old = c.old_gives().value_or(Bytes(kLengthMax, 0));
  const Bytes& t = c.table_bytes;
  const ReferenceTable table = reference_table({t, t.size(), code::kNone}, 0);
  return testing::expected_new_record(key, old, table.entries);
}

bool well_formed_report(const std::string& out, int status) {
  const std::string head = "Runtime error ";
  if (out.size() != head.size() + 3 + 4 + 9 + 3 || !out.starts_with(head) ||
      !out.ends_with(".\r\n")) {
    return false;
  }
  const std::string digits = out.substr(head.size(), 3);
  const std::string where = out.substr(head.size() + 3, 4 + 9);
  const auto is_hex = [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); };
  bool ok = where.starts_with(" at ") && where[8] == ':';
  for (const std::size_t i : {4U, 5U, 6U, 7U, 9U, 10U, 11U, 12U}) {
    ok = ok && is_hex(where[i]);
  }
  const char want[] = {static_cast<char>('0' + status / 100),
                       static_cast<char>('0' + status / 10 % 10),
                       static_cast<char>('0' + status % 10)};
  return ok && digits == std::string(want, 3);
}

void set_up_files(const Case& c, Fs& files) {
  switch (c.old_kind) {
    case OldKind::kAbsent:
      break;
    case OldKind::kFolder:
      files.add_directory(kOld);
      break;
    case OldKind::kFile:
      files.add_file(kOld, c.old_bytes);
      break;
    case OldKind::kMovedToNew:
      break;  // below, in place of NEW.CNF
    case OldKind::kStream:
      files.add_stream(kOld, c.old_bytes, true, kOldPiece);
      break;
    case OldKind::kZeros:
      files.add_device(kOld, Fs::Device::kZeros);
      break;
  }
  switch (c.table_kind) {
    case TableKind::kAbsent:
      break;
    case TableKind::kFolder:
      files.add_directory(kTable);
      break;
    case TableKind::kFile:
      files.add_file(kTable, c.table_bytes);
      break;
    case TableKind::kStaysOpen:
    case TableKind::kEnds:
      files.add_stream(kTable, c.table_bytes, c.table_kind == TableKind::kStaysOpen, kTablePiece);
      break;
    case TableKind::kZeros:
      files.add_device(kTable, Fs::Device::kZeros);
      break;
  }
  const Bytes earlier(kEarlierNewSize, 0x42);
  if (c.old_kind == OldKind::kMovedToNew) {
    files.add_file(kNew, c.old_bytes);
    files.add_symlink(kOld, kNew);
  } else {
    switch (c.new_kind) {
      case NewKind::kAbsent:
        break;
      case NewKind::kFile:
      case NewKind::kReadOnly:
        files.add_file(kNew, earlier, c.new_kind == NewKind::kReadOnly);
        break;
      case NewKind::kFolder:
        files.add_directory(kNew);
        break;
      case NewKind::kLinkOfOld:
        if (files.exists(kOld)) {
          files.add_hard_link(kNew, kOld);
        }
        break;
      case NewKind::kLinkToTable:
        files.add_symlink(kNew, kTable);
        break;
      case NewKind::kNullDevice:
        files.add_device(kNew, Fs::Device::kNull);
        break;
      case NewKind::kFifo:
        files.add_stream(kNew, {}, true);
        break;
    }
  }
  if (c.fault) {
    files.inject(*c.fault);
  }
  files.set_capacity(c.capacity);
}

void script_keys(const Case& c, testing::ScriptedConsole& console) {
  const std::string keys(c.keys.begin(), c.keys.end());
  if (c.break_kind == BreakKind::kAtKeyRead) {
    const std::size_t at = c.break_at % (keys.size() + 1);
    console.type(keys.substr(0, at));
    console.break_at_read();
    console.type(keys.substr(at));
  } else {
    console.type(keys);
    if (c.break_kind == BreakKind::kAfterWrite && c.break_at != 0) {
      console.break_after_write(c.break_at);
    }
  }
}

// The screen against the writes of the run's path; `status` decides
// whether a "^C" line must close it.
std::string check_screen(const Case& c, const std::string& screen, int status) {
  const char answer = menu_answer(c);
  const bool converts = testing::is_release_key(answer);
  const std::string version = converts ? version_text(c, answer) : std::string();
  std::vector<std::vector<std::string>> paths = {testing::run_writes(answer, version)};
  if (converts && testing::release(answer).reads_table) {
    paths.push_back(testing::aborted_writes(answer, version));
  }
  const bool by_break = status == 255;
  if (by_break && !screen.ends_with(kBreakLine)) {
    return "status 255 without ^C";
  }
  const std::string_view shown =
      by_break ? std::string_view(screen).substr(0, screen.size() - kBreakLine.size()) : screen;
  for (std::size_t p = 0; p < paths.size(); ++p) {
    const auto n = writes_shown(shown, paths[p]);
    if (!n) {
      continue;
    }
    const bool whole = *n == paths[p].size();
    if (status == 0 && (p != 0 || !whole)) {
      return "status 0 after " + std::to_string(*n) + " of the run's writes";
    }
    if (status == 1 && (p != 1 || !whole)) {
      return "status 1 without the abort message";
    }
    return "";
  }
  return "the screen is no run's: " + screen;
}

// The bytes of the old files as the run found them, whatever their names.
struct OldFiles {
  Bytes old;
  Bytes table;
};

std::string check_outcome(const Case& c, const Fs& files, const OldFiles& before,
                          const WatchedFiles& watched, const testing::ScriptedConsole& console,
                          const testing::RecordingReport& report, int status) {
  if (status != 0 && status != 1 && status != 255 && !is_failure_code(status)) {
    return "exit status " + std::to_string(status);
  }
  if (!watched.problem().empty()) {
    return watched.problem();
  }
  // The old files by their bytes, whatever names lead to them.
  if (files.contents(kOld) != before.old) {
    return "BRAXEL.CNF changed";
  }
  if (files.contents(kTable) != before.table) {
    return "BRAXEL.XLT changed";
  }
  if (!console.prepared() || !console.low() || console.releases() < 1 ||
      console.written_after_release()) {
    return "the console was not prepared, set to low intensity and released last";
  }
  if (console.break_requested() != (status == 255)) {
    return "status " + std::to_string(status) + (status == 255 ? " without" : " after") +
           " a break request";
  }
  if (std::string s = check_screen(c, console.screen(), status); !s.empty()) {
    return s;
  }
  if (is_failure_code(status) && !console.screen().ends_with(kCrLf)) {
    return "the report does not start on a line of its own";
  }
  if (is_failure_code(status)) {
    if (report.reports != 1 || !well_formed_report(report.out, status)) {
      return "status " + std::to_string(status) + " with the report '" + report.out + "'";
    }
  } else if (report.reports != 0) {
    return "status " + std::to_string(status) + " with a report";
  }
  const char answer = menu_answer(c);
  if (status == 0 && answer != 'Q') {
    const bool table_faulted = c.fault && c.fault->name == kTable;
    if (!watched.new_write() || watched.new_write()->count != kNewRecordSize ||
        watched.new_write()->failure != code::kNone) {
      return "status 0 without a complete write";
    }
    // A fault on the table's read may end it early; else zeros never end.
    if (testing::release(answer).reads_table && c.table_kind == TableKind::kZeros &&
        !table_faulted) {
      return "status 0 after a table without end";
    }
    if (!table_faulted && files.contents(kNew) != expected_record(c, answer)) {
      return "NEW.CNF is not the record the old files give";
    }
  }
  return "";
}

}  // namespace

std::string check_run(std::span<const std::uint8_t> input) {
  const Case c = decode(input);
  Fs files;
  set_up_files(c, files);
  const OldFiles before{files.contents(kOld), files.contents(kTable)};
  testing::ScriptedConsole console;
  script_keys(c, console);
  // A read that waits for ever, or reads without end, is where the user
  // presses Ctrl+C.
  files.break_requested = [&] { return console.break_requested(); };
  files.on_wait = [&] { console.request_break(); };
  testing::RecordingReport report;
  WatchedFiles watched(files, [&](std::size_t call) {
    if (c.break_kind == BreakKind::kAtFileCall && call == c.break_at % 16) {
      console.request_break();
    }
  });
  int status = -1;
  try {
    status = run_conversion(console, watched, report);
  } catch (const std::exception& e) {
    return std::string("the run threw: ") + e.what();
  }
  watched.finish();
  return check_outcome(c, files, before, watched, console, report, status);
}

}  // namespace cnfconv::fuzz
