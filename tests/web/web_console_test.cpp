// Whole runs on the page's console and folder: the keys pressed on the
// page, the screen it shows, the report on it, and NEW.CNF.

#include "platform/web/web_console.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <string>

#include "conversion/run.h"
#include "platform/memory/memory_folder.h"
#include "support/expected_run.h"
#include "support/page_view.h"

namespace cnfconv::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string sample(const std::string& name) {
  return std::string(CNFCONV_SAMPLES_DIR) + "/" + name;
}

// The screen as the page shows it, for the text the run wrote: CR LF as
// line ends, each row without its trailing blanks.
std::string as_rows(const std::string& written) {
  std::string out;
  std::string row;
  for (const char c : written) {
    if (c == '\r') {
      continue;
    }
    if (c == '\n') {
      out += row.substr(0, row.find_last_not_of(' ') + 1) + "\n";
      row.clear();
    } else {
      row += c;
    }
  }
  out += row.substr(0, row.find_last_not_of(' ') + 1);
  return out.substr(0, out.find_last_not_of('\n') + 1);
}

// A page on which keys are pressed, one at each wait of the run.
struct Page {
  testing::FakePage view;
  WebConsole console{view};
  std::deque<BrowserKey> keys;
  Page() {
    view.on_wait = [this] {
      if (keys.empty()) {
        throw std::logic_error("no more keys");
      }
      console.key_event(keys.front());
      keys.pop_front();
    };
  }
  int run(MemoryFolder& folder) {
    ScreenReport report(console);
    const int status = run_conversion(console, folder, report);
    report_line = report.line();
    return status;
  }
  std::string report_line;
};

BrowserKey key(const char* k) { return {k, ""}; }

TEST(WebConsole, TheSamplesConvertAsInATerminal) {
  struct Case {
    const char* folder;
    const char* key;
    const char* version;
    bool table;
  };
  for (const Case& c : {Case{"2.3", "1", "2.3", true}, Case{"3.1", "2", "3.1", false}}) {
    MemoryFolder folder;
    folder.put("BRAXEL.CNF", load(sample(std::string(c.folder) + "/BRAXEL.CNF")));
    if (c.table) {
      folder.put("BRAXEL.XLT", load(sample(std::string(c.folder) + "/BRAXEL.XLT")));
    }
    Page page;
    page.keys = {key(c.key)};
    EXPECT_EQ(page.run(folder), 0) << c.folder;
    EXPECT_EQ(folder.find("NEW.CNF")->bytes(),
              load(sample(std::string(c.folder) + "/expected-NEW.CNF")))
        << c.folder;
    std::string written;
    for (const std::string& w : testing::run_writes(c.key[0], c.version)) {
      written += w;
    }
    EXPECT_EQ(page.view.text(), as_rows(written)) << c.folder;
    EXPECT_TRUE(page.report_line.empty());
  }
}

TEST(WebConsole, IgnoredKeysChangeNothingAndAltNAnswers1) {
  MemoryFolder folder;
  folder.put("braxel.cnf", load(sample("2.3/BRAXEL.CNF")));
  folder.put("Braxel.Xlt", load(sample("2.3/BRAXEL.XLT")));
  Page page;
  const std::string other(1, testing::kNotAMenuKey);  // a digit no release has
  page.keys = {key(other.c_str()),
               key("0"),
               key("Enter"),
               key("Escape"),
               key(" "),
               key("a"),
               {"F1", "F1"},
               {"ArrowUp", "ArrowUp"},
               {"n", "KeyN", false, false, true}};
  std::string menu_seen;
  page.view.on_wait = [&] {
    if (menu_seen.empty()) {
      menu_seen = page.view.text();
    }
    EXPECT_EQ(page.view.text(), menu_seen);  // nothing shows of a rejected key
    page.console.key_event(page.keys.front());
    page.keys.pop_front();
  };
  EXPECT_EQ(page.run(folder), 0);
  EXPECT_TRUE(page.keys.empty());
  EXPECT_EQ(folder.find("NEW.CNF")->bytes().size(), 3072U);
  EXPECT_EQ(as_rows(testing::kMenu), menu_seen);
}

TEST(WebConsole, PgDnAndAltF10Quit) {
  for (const BrowserKey& quit :
       {BrowserKey{"PageDown", "PageDown"}, BrowserKey{"F10", "F10", false, false, true}}) {
    MemoryFolder folder;
    folder.put("BRAXEL.CNF", load(sample("2.3/BRAXEL.CNF")));
    Page page;
    page.keys = {quit};
    EXPECT_EQ(page.run(folder), 0) << quit.key;
    EXPECT_EQ(folder.find("NEW.CNF"), nullptr) << quit.key;
    EXPECT_EQ(page.view.text(), as_rows(testing::kMenu)) << quit.key;
    // The cursor stays behind the prompt.
    EXPECT_EQ(page.console.screen().cursor_column(), 29U);
  }
}

TEST(WebConsole, TheBreakKeyAtTheMenu) {
  MemoryFolder folder;
  folder.put("BRAXEL.CNF", load(sample("2.3/BRAXEL.CNF")));
  Page page;
  page.keys = {key("1")};
  page.view.on_wait = [&] {
    page.console.key_event(page.keys.front());  // typed ahead, then dropped
    page.console.key_event({"Cancel", "Pause", false, true});
  };
  EXPECT_EQ(page.run(folder), 255);
  EXPECT_EQ(page.view.text(), as_rows(testing::kMenu + testing::kBreakLine));
  EXPECT_EQ(folder.find("NEW.CNF"), nullptr);
}

TEST(WebConsole, TheReportStandsOnTheLineBelowTheLastLineShown) {
  MemoryFolder folder;
  folder.put("BRAXEL.CNF", load(sample("2.3/BRAXEL.CNF")));  // 1368 bytes: short for key 2
  Page page;
  page.keys = {key("2")};
  EXPECT_EQ(page.run(folder), 100);
  const std::string report = testing::report_line(100, "0001:000E");
  EXPECT_EQ(page.report_line + "\r\n", report);
  EXPECT_EQ(page.view.text(),
            as_rows(testing::screen_through('2', testing::kCreatingNew) + report));
  EXPECT_TRUE(folder.find("NEW.CNF")->bytes().empty());
}

TEST(WebConsole, LowIntensityIsTheStartingColourWithoutIntensityAndBlink) {
  // The colour under the cursor at the start; the run's text takes it with
  // bits 3 and 7 cleared.
  for (const auto& [start, low] :
       {std::pair<int, int>{0x07, 0x07}, {0x0F, 0x07}, {0x8F, 0x07}, {0x1E, 0x16}, {0xCE, 0x46}}) {
    testing::FakePage view;
    WebConsole console(view, static_cast<std::uint8_t>(start));
    console.prepare();
    console.write_output("BRAXEL");
    ASSERT_FALSE(view.runs[0].empty());
    EXPECT_EQ(view.runs[0][0].attribute, low) << start;
    EXPECT_EQ(view.runs[0][0].text, "BRAXEL");
  }
}

TEST(WebConsole, ABellInTheTextSounds) {
  testing::FakePage view;
  WebConsole console(view);
  console.prepare();
  console.write_output("a\ab\a");
  EXPECT_EQ(view.bells, 2);
}

}  // namespace
}  // namespace cnfconv::platform
