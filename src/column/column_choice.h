#pragma once
#include "column/assign.h"
#include "common/units.h"

namespace lf {

// The first half of the column solution: elevation, heat-flow, crustal and
// mantle-lithosphere thickness of the node at (lon, lat), degrees, taken from
// the datasets and the age tables and held to the limits, with the node's
// outside-grid warning written to the log. Sets ELEV, dQdTdA, zMNode and
// tLNode; the other two values are left 0.
ColumnResult chooseColumn(Units& io, const ColumnInputs& in, double lon, double lat, double entryHeatFlow,
                          const GivenSamples* given = nullptr);

} // namespace lf
