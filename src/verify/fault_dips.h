#pragma once
#include "common/finite_element_grid.h"
#include "common/stop.h"

namespace lf {

// Step 6 of the verification: classifies each fault element as strike-slip or
// free-slipping by its end dips and by the dips interpolated to its 7
// integration points, and writes a caution for every element that is not of a
// single type along its length. Never stops the run.
void classifyFaultDips(const MessageSink& out, const FiniteElementGrid& grid, double strikeSlipWedge);

} // namespace lf
