#pragma once

#include "conversion/conversion_choice.h"
#include "conversion/session.h"

namespace cnfconv {

// Shows the menu and waits for the key of a conversion choice or 'Q', in
// either case; every other character the console gives is ignored.  Gives
// the choice, or nullptr for 'Q'.
const ConversionChoice* run_menu(Session& session);

}  // namespace cnfconv
