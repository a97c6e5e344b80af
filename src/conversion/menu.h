#pragma once

#include "conversion/records.h"
#include "conversion/session.h"

namespace cnfconv {

// Shows the menu and waits for '1', '2' or 'Q' in either case; every other
// character the console gives is ignored.  'Q' ends the run with status 0.
ConversionChoice run_menu(Session& session);

}  // namespace cnfconv
