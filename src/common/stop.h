#pragma once
#include "common/units.h"

namespace lf {

// Writes " Press [Enter].." to the screen, leaves the cursor after it, and
// reads and discards one line from the keyboard (a batch run reads nothing).
void pauseForEnter(Units& io);

// The fatal-stop convention: the caller has written its message; pause, then
// stop the run (throws FatalStop, exit status 1).
[[noreturn]] void fatalStop(Units& io);

} // namespace lf
