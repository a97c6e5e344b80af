// The entry points of the page (page.js calls them) and the page's side of
// the console.  Everything the page shows of a run comes from here: the
// screen's rows, the check of the chosen files, the report and NEW.CNF.

#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conversion/dialogue.h"
#include "conversion/run.h"
#include "platform/web/browser_keys.h"
#include "platform/web/file_check.h"
#include "platform/web/memory_folder.h"
#include "platform/web/text_screen.h"
#include "platform/web/web_console.h"

// clang-format off
EM_JS(void, page_row_begin, (int row), { Module.cnfconvPage.rowBegin(row); });
EM_JS(void, page_row_run, (int attribute, const char* text, int cursor), {
  Module.cnfconvPage.rowRun(attribute, UTF8ToString(text), cursor !== 0);
});
EM_JS(void, page_row_end, (), { Module.cnfconvPage.rowEnd(); });
EM_JS(void, page_bell, (), { Module.cnfconvPage.bell(); });
EM_ASYNC_JS(void, page_wait_for_key, (), { await Module.cnfconvPage.nextKey(); });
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

struct PageState {
  MemoryFolder folder;
  Page page;
  std::unique_ptr<WebConsole> console;
  std::string check;
  std::string report;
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

extern "C" {

// Forgets the chosen files.
EMSCRIPTEN_KEEPALIVE void web_clear_files() { state().folder.clear(); }

// Adds a chosen file; the bytes are copied.
EMSCRIPTEN_KEEPALIVE void web_add_file(const char* name, const std::uint8_t* data,
                                       std::size_t size) {
  state().folder.put(name, std::vector<std::uint8_t>(data, data + size));
}

// What cnfcheck would tell of the chosen files, as UTF-8 lines.
EMSCRIPTEN_KEEPALIVE const char* web_check() {
  state().check = cnfconv::platform::check_text(state().folder);
  return state().check.c_str();
}

// Runs cnfconv on the chosen files, on a new screen, and gives its exit
// status.  It waits for keys, so the page calls it asynchronously.
EMSCRIPTEN_KEEPALIVE int web_run() {
  auto& s = state();
  s.console = std::make_unique<cnfconv::platform::WebConsole>(s.page);
  cnfconv::platform::ScreenReport report(*s.console);
  const int status = cnfconv::run_conversion(*s.console, s.folder.run_files(), report);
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

}  // extern "C"
