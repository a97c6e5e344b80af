#include "screen_paths.h"

#include "conversion/dialogue.h"

namespace cnfconv::fuzz {
namespace {

std::string line(std::string_view text) { return std::string(text) + std::string(text::kLineEnd); }

// The writes up to and including the prompt.
std::vector<std::string> menu_writes() {
  return {line(text::kBanner),    line(""), line(text::kMenuLine1),    line(text::kMenuLine2),
          line(text::kMenuLine3), line(""), std::string(text::kPrompt)};
}

constexpr std::size_t kWritesThroughOpeningXlt = 13;

}  // namespace

std::vector<std::string> run_writes(char choice, std::span<const std::uint8_t> version) {
  std::vector<std::string> w = menu_writes();
  if (choice != '1' && choice != '2') {
    return w;
  }
  const bool from20 = choice == '1';
  w.push_back(line(std::string(1, choice)));
  w.push_back(line(""));
  w.push_back(line(""));
  w.push_back(line(text::kOpeningCnf));
  w.push_back(line(text::kCreatingNew));
  if (from20) {
    w.push_back(line(text::kOpeningXlt));
  }
  w.push_back(line(text::kMovingOldData));
  w.emplace_back(text::kMovingVersion);
  w.push_back(line(std::string(version.begin(), version.end())));
  if (from20) {
    w.push_back(line(text::kMovingTable));
  }
  w.push_back(line(text::kCreatingOutputTable));
  w.push_back(line(text::kDone));
  w.push_back(line(""));
  w.push_back(line(text::kReminder));
  return w;
}

std::vector<std::string> aborted_writes(std::span<const std::uint8_t> version) {
  std::vector<std::string> w = run_writes('1', version);
  w.resize(kWritesThroughOpeningXlt);
  w.push_back(line(""));
  w.push_back(line(text::kXltMissing));
  return w;
}

std::optional<std::size_t> writes_shown(std::string_view screen,
                                        const std::vector<std::string>& writes) {
  std::size_t n = 0;
  while (!screen.empty()) {
    if (n == writes.size() || !screen.starts_with(writes[n])) {
      return std::nullopt;
    }
    screen.remove_prefix(writes[n].size());
    ++n;
  }
  return n;
}

}  // namespace cnfconv::fuzz
