#include "conversion/menu.h"

#include <array>

#include "conversion/dialogue.h"

namespace cnfconv {

const ConversionChoice* run_menu(Session& session) {
  session.show("", CheckSite::kMenuSpacerAbove);
  for (std::size_t i = 0; i < kConversionChoices.size(); ++i) {
    session.show(kConversionChoices[i].menu_line, menu_line_site(i));
  }
  session.show(text::kMenuQuit, CheckSite::kMenuQuit);
  session.show("", CheckSite::kMenuSpacerBelow);
  session.write(text::kPrompt);
  session.check(CheckSite::kPrompt);

  for (;;) {
    std::uint8_t key = session.read_key();
    if (key >= 'a' && key <= 'z') {
      key = static_cast<std::uint8_t>(key - 'a' + 'A');
    }
    if (key == text::kQuitKey) {
      return nullptr;
    }
    if (const ConversionChoice* choice = choice_for(static_cast<char>(key)); choice != nullptr) {
      const std::array<char, 3> echo{static_cast<char>(key), '\r', '\n'};
      session.write(std::string_view(echo.data(), echo.size()));
      session.check(CheckSite::kEcho);
      return choice;
    }
    // Any other character is ignored without a trace.
  }
}

}  // namespace cnfconv
