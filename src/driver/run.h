#pragma once
#include "common/units.h"

namespace lf {

// One whole run from the banner to the last pause. Returns the exit status:
// 0 at a normal end, 1 at a fatal stop, 2 at a run-time input or output error.
int runLithfill(RunEnvironment env);

} // namespace lf
