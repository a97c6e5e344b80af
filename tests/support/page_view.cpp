/*
 * Keeps each row as runs of text, replaces the rows marked as changed, and joins them into plain
 * text on request.
 */
#include "support/page_view.h"

#include <stdexcept>

namespace cnfconv::testing {

void FakePage::show(const platform::TextScreen& screen, platform::TextScreen::Rows changed) {
  for (std::size_t row = 0; row < platform::TextScreen::kRows; ++row) {
    if (changed.test(row)) {
      runs[row] = platform::row_runs(screen, row);
    }
  }
}

void FakePage::wait_for_key() {
  // Without a hook this throws at once; with one, the 1001st wait does.
  if (!on_wait || ++waits > 1000) {
    throw std::logic_error("the run waits for a key that never comes");
  }
  on_wait();
}

std::string FakePage::text() const {
  std::string out;
  for (const std::vector<platform::ScreenRun>& row : runs) {
    std::string line;
    for (const platform::ScreenRun& run : row) {
      line += run.text;
    }
    // For a row of blanks alone, npos + 1 wraps to 0, which leaves it empty.
    out += line.substr(0, line.find_last_not_of(' ') + 1);
    out += '\n';
  }
  return out.substr(0, out.find_last_not_of('\n') + 1);
}

}  // namespace cnfconv::testing
