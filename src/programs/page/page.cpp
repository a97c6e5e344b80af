// The entry points of the page (page.js calls them) and the page's side of
// the console.  Everything the page shows of a run comes from here: the
// screen's rows, the check of the chosen files, the report and NEW.CNF;
// and for a tree of folders, what cnfupgrade's upgrade made of each.

#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "conversion/dialogue.h"
#include "conversion/run.h"
#include "platform/memory/memory_folder.h"
#include "platform/web/browser_keys.h"
#include "platform/web/text_screen.h"
#include "platform/web/web_console.h"
#include "programs/page/file_check.h"
#include "programs/page/folder_tree.h"

// clang-format off
EM_JS(void, page_row_begin, (int row), { Module.cnfconvPage.rowBegin(row); });
EM_JS(void, page_row_run, (int attribute, const char* text, int cursor), {
  Module.cnfconvPage.rowRun(attribute, UTF8ToString(text), cursor !== 0);
});
EM_JS(void, page_row_end, (), { Module.cnfconvPage.rowEnd(); });
EM_JS(void, page_bell, (), { Module.cnfconvPage.bell(); });
EM_ASYNC_JS(void, page_wait_for_key, (), { await Module.cnfconvPage.nextKey(); });
// A change made in the folder itself (page.js, the File System Access
// API): 0 when done, else a text from malloc whose first character is 'x'
// for a name that is taken or 'f' for any other failure, then the problem.
EM_ASYNC_JS(char*, page_mirror, (int change, const char* folder, const char* name,
                                 const char* other, const std::uint8_t* bytes, int size), {
  return await Module.cnfconvPage.mirror(change, UTF8ToString(folder), UTF8ToString(name),
                                         UTF8ToString(other), bytes, size);
});
// clang-format on

namespace cnfconv::platform {
namespace {

class Page final : public PageView {
 public:
  void show(const TextScreen& screen, TextScreen::Rows changed) override {
    for (std::size_t row = 0; row < TextScreen::kRows; ++row) {
      if (!changed.test(row)) {
        continue;
      }
      page_row_begin(static_cast<int>(row));
      for (const ScreenRun& run : row_runs(screen, row)) {
        page_row_run(run.attribute, run.text.c_str(), run.cursor ? 1 : 0);
      }
      page_row_end();
    }
  }
  void bell() override { page_bell(); }
  void wait_for_key() override { page_wait_for_key(); }
};

// The changes of one folder of the tree, made in the folder itself.
class PageMirror final : public FolderMirror {
 public:
  explicit PageMirror(std::string folder) : folder_(std::move(folder)) {}
  Change make_file(std::string_view name) override { return call(kMake, name, "", {}); }
  Change write(std::string_view name, std::span<const std::uint8_t> bytes) override {
    return call(kWrite, name, "", bytes);
  }
  Change close(std::string_view name) override { return call(kClose, name, "", {}); }
  Change rename(std::string_view from, std::string_view to, bool replace) override {
    return call(replace ? kReplace : kRename, from, to, {});
  }
  Change remove(std::string_view name) override { return call(kRemove, name, "", {}); }

 private:
  // The changes as page.js numbers them.
  enum : std::uint8_t { kMake = 1, kWrite, kClose, kRename, kReplace, kRemove };

  Change call(int change, std::string_view name, std::string_view other,
              std::span<const std::uint8_t> bytes) {
    const std::string name_text(name);
    const std::string other_text(other);
    char* failed = page_mirror(change, folder_.c_str(), name_text.c_str(), other_text.c_str(),
                               bytes.data(), static_cast<int>(bytes.size()));
    if (failed == nullptr) {
      return {};
    }
    Change outcome{failed[0] == 'x' ? Change::Failure::kExists : Change::Failure::kFailed,
                   failed + 1, code::kAccessDenied};
    std::free(failed);
    return outcome;
  }

  std::string folder_;
};

struct PageState {
  MemoryFolder folder;
  std::vector<std::string> replaced;  // chosen files that a later one took the place of
  check::FolderReport checked;
  Page page;
  std::unique_ptr<WebConsole> console;
  std::string text;  // the last text given to the page
  std::string report;
  FolderTree tree;
  std::vector<std::string> braxel_folders;
};

PageState& state() {
  static PageState page_state;
  return page_state;
}

// NEW.CNF as the last run left it: nullptr when the run did not create it.
const MemoryFile* new_file() {
  const MemoryFile* file = state().folder.find(text::kNewFileName);
  return file != nullptr && file->made ? file : nullptr;
}

}  // namespace
}  // namespace cnfconv::platform

using cnfconv::platform::state;

namespace {

const char* give(std::string text) {
  state().text = std::move(text);
  return state().text.c_str();
}

const cnfconv::platform::MemoryFile& tree_file(int folder, int file) {
  auto& s = state();
  const auto* held = s.tree.folder(s.braxel_folders.at(static_cast<std::size_t>(folder)));
  return held->files().at(static_cast<std::size_t>(file));
}

}  // namespace

extern "C" {

// Forgets the chosen files.
EMSCRIPTEN_KEEPALIVE void web_clear_files() {
  state().folder.clear();
  state().replaced.clear();
  state().checked = {};
}

// Adds a chosen file; the bytes are copied.
EMSCRIPTEN_KEEPALIVE void web_add_file(const char* name, const std::uint8_t* data,
                                       std::size_t size) {
  auto& s = state();
  const cnfconv::platform::MemoryFile* before = s.folder.find(name);
  std::string earlier = before == nullptr ? "" : before->name;
  if (s.folder.put(name, std::vector<std::uint8_t>(data, data + size))) {
    s.replaced.push_back(std::move(earlier));
  }
}

// What cnfcheck would tell of the chosen files, as UTF-8 lines; the page's
// other words of them (below) come from the same look.
EMSCRIPTEN_KEEPALIVE const char* web_check() {
  state().checked = cnfconv::platform::check_files(state().folder);
  return give(cnfconv::platform::check_text(state().checked));
}

// The one line above cnfcheck's.
EMSCRIPTEN_KEEPALIVE const char* web_summary() {
  return give(cnfconv::platform::summary(state().checked));
}

// 1 when the chosen files need nothing more: they convert, or hold a
// record of the new release already.
EMSCRIPTEN_KEEPALIVE int web_fine() {
  return cnfconv::check::needs_nothing(state().checked) ? 1 : 0;
}

// What the new record keeps and drops, in one line; empty where the files
// do not convert.
EMSCRIPTEN_KEEPALIVE const char* web_changes_summary() {
  return give(cnfconv::platform::changes_summary(state().checked));
}

// The same range by range, one a line.
EMSCRIPTEN_KEEPALIVE const char* web_changes() {
  return give(cnfconv::platform::changes_text(state().checked));
}

// The chosen files that the run does not use, with why, one a line.
EMSCRIPTEN_KEEPALIVE const char* web_unused() {
  const auto& s = state();
  return give(cnfconv::platform::unused_files(s.folder, s.checked, s.replaced));
}

// 1 when BRAXEL.CNF is a release 3.1a record already.
EMSCRIPTEN_KEEPALIVE int web_current() { return state().checked.cnf.current ? 1 : 0; }

// What to do after the run that ended with the status.
EMSCRIPTEN_KEEPALIVE const char* web_advice(int status) {
  return give(cnfconv::platform::after_run(state().checked, status, state().report));
}

// Runs cnfconv on the chosen files, on a new screen, and gives its exit
// status.  It waits for keys, so the page calls it asynchronously.
EMSCRIPTEN_KEEPALIVE int web_run() {
  auto& s = state();
  s.console = std::make_unique<cnfconv::platform::WebConsole>(s.page);
  cnfconv::platform::ScreenReport report(*s.console);
  const int status = cnfconv::run_conversion(*s.console, s.folder, report);
  s.report = report.line();
  return status;
}

// A keydown event of the page; gives 1 when it is a key of the run, which
// the page then keeps from the browser.  `flags`: 1 Shift, 2 Ctrl, 4 Alt,
// 8 Meta, 16 AltGr, 32 text selected on the page.
EMSCRIPTEN_KEEPALIVE int web_key(const char* key, const char* code, int flags) {
  auto& console = state().console;
  if (!console) {
    return 0;
  }
  const cnfconv::platform::BrowserKey event{key,
                                            code,
                                            (flags & 1) != 0,
                                            (flags & 2) != 0,
                                            (flags & 4) != 0,
                                            (flags & 8) != 0,
                                            (flags & 16) != 0,
                                            (flags & 32) != 0};
  return console->key_event(event) ? 1 : 0;
}

// The break key, pressed by the page itself (to start again).
EMSCRIPTEN_KEEPALIVE void web_break() {
  if (state().console) {
    state().console->note_break();
  }
}

// The last run's report line without its line end; empty if none.
EMSCRIPTEN_KEEPALIVE const char* web_report() { return state().report.c_str(); }

// NEW.CNF as the last run left it: its size, or -1 when it was not created.
EMSCRIPTEN_KEEPALIVE int web_new_size() {
  const auto* file = cnfconv::platform::new_file();
  return file == nullptr ? -1 : static_cast<int>(file->bytes().size());
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_new_data() {
  const auto* file = cnfconv::platform::new_file();
  return file == nullptr ? nullptr : file->bytes().data();
}

// The tree of folders.

// Forgets the tree.
EMSCRIPTEN_KEEPALIVE void web_tree_clear() {
  state().tree.clear();
  state().braxel_folders.clear();
}

// 1 when the upgrade of a folder reads or changes a file of this name: the
// page gives the tree those files alone.
EMSCRIPTEN_KEEPALIVE int web_tree_wanted(const char* name) {
  return cnfconv::platform::FolderTree::wanted(name) ? 1 : 0;
}

// Adds a file at its path in the tree; the bytes are copied.
EMSCRIPTEN_KEEPALIVE void web_tree_add(const char* path, const std::uint8_t* data, std::size_t size,
                                       double modified) {
  state().tree.put(path, std::vector<std::uint8_t>(data, data + size), modified);
}

// How many folders of the tree hold a BRAXEL.CNF; from here on they are
// numbered in the order of their paths.
EMSCRIPTEN_KEEPALIVE int web_tree_count() {
  state().braxel_folders = state().tree.braxel_folders();
  return static_cast<int>(state().braxel_folders.size());
}

EMSCRIPTEN_KEEPALIVE const char* web_tree_path(int folder) {
  return give(state().braxel_folders.at(static_cast<std::size_t>(folder)));
}

// Upgrades the folder as cnfupgrade does and gives what became of it, an
// upgrade::Action (0 upgraded, 1 already, 2 skipped, 3 failed); web_text()
// then holds it in cnfupgrade's words.  `flags`: 1 a dry run,
// 2 in the folder itself, which page.js then reaches asynchronously.
EMSCRIPTEN_KEEPALIVE int web_tree_upgrade(int folder, int flags) {
  auto& s = state();
  const std::string& path = s.braxel_folders.at(static_cast<std::size_t>(folder));
  const cnfconv::upgrade::Task task{false, (flags & 1) != 0};
  cnfconv::platform::PageMirror mirror(path);
  const cnfconv::upgrade::FolderOutcome outcome =
      s.tree.upgrade(path, task, (flags & 2) != 0 ? &mirror : nullptr);
  give(cnfconv::platform::FolderTree::outcome_text(path, outcome, task));
  return static_cast<int>(outcome.action);
}

// The last text given, again.
EMSCRIPTEN_KEEPALIVE const char* web_text() { return state().text.c_str(); }

// Whether the folder's files of the names the tree was given are all in
// memory (web_tree_file_*), not where two of its names are one to MS-DOS.
EMSCRIPTEN_KEEPALIVE int web_tree_whole(int folder) {
  auto& s = state();
  return s.tree.whole(s.braxel_folders.at(static_cast<std::size_t>(folder))) ? 1 : 0;
}

// The files of the folder as its upgrade left them, of the names the tree
// was given.
EMSCRIPTEN_KEEPALIVE int web_tree_files(int folder) {
  auto& s = state();
  const auto* held = s.tree.folder(s.braxel_folders.at(static_cast<std::size_t>(folder)));
  return static_cast<int>(held->files().size());
}

EMSCRIPTEN_KEEPALIVE const char* web_tree_file_name(int folder, int file) {
  return give(tree_file(folder, file).name);
}

EMSCRIPTEN_KEEPALIVE int web_tree_file_size(int folder, int file) {
  return static_cast<int>(tree_file(folder, file).bytes().size());
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_tree_file_data(int folder, int file) {
  return tree_file(folder, file).bytes().data();
}

// As MemoryFile's: 0 for a file the upgrade made.
EMSCRIPTEN_KEEPALIVE double web_tree_file_modified(int folder, int file) {
  return tree_file(folder, file).modified;
}

// What became of each folder upgraded since the tree was given, as
// cnfupgrade prints it, with its summary line; CR LF line ends.
EMSCRIPTEN_KEEPALIVE const char* web_tree_report() { return give(state().tree.report()); }

}  // extern "C"
