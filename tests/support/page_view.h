#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/web/text_screen.h"
#include "platform/web/web_console.h"

namespace cnfconv::testing {

// The page as the console sees it: it keeps the rows shown, counts bells,
// and while the run waits for a key it calls `on_wait`, where a test
// presses keys on the page; a wait that gets nothing throws, as the page
// would wait for ever.
class FakePage final : public platform::PageView {
 public:
  void show(const platform::TextScreen& screen, platform::TextScreen::Rows changed) override;
  void bell() override { ++bells; }
  void wait_for_key() override;

  // The rows as last shown, glyphs as UTF-8, each without its trailing blanks.
  [[nodiscard]] std::string text() const;

  std::function<void()> on_wait;
  std::vector<std::vector<platform::ScreenRun>> runs =
      std::vector<std::vector<platform::ScreenRun>>(platform::TextScreen::kRows);
  int bells = 0;
  int waits = 0;
};

}  // namespace cnfconv::testing
