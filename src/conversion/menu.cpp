#include "conversion/menu.h"

#include <array>

#include "conversion/dialogue.h"

namespace cnfconv {

ConversionChoice run_menu(Session& session) {
  session.show("", CheckSite::kMenuSpacerAbove);
  session.show(text::kMenuLine1, CheckSite::kMenuLine1);
  session.show(text::kMenuLine2, CheckSite::kMenuLine2);
  session.show(text::kMenuLine3, CheckSite::kMenuLine3);
  session.show("", CheckSite::kMenuSpacerBelow);
  session.write(text::kPrompt);
  session.check(CheckSite::kPrompt);

  for (;;) {
    std::uint8_t key = session.read_key();
    if (key >= 'a' && key <= 'z') {
      key = static_cast<std::uint8_t>(key - 'a' + 'A');
    }
    switch (key) {
      case 'Q':
        session.end(status::kDone);
      case '1':
      case '2': {
        const std::array<char, 3> echo{static_cast<char>(key), '\r', '\n'};
        session.write(std::string_view(echo.data(), echo.size()));
        session.check(CheckSite::kEcho);
        return static_cast<ConversionChoice>(key);
      }
      default:
        break;  // ignored without a trace
    }
  }
}

}  // namespace cnfconv
