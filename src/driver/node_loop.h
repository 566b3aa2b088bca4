#pragma once
#include "column/assign.h"
#include "common/finite_element_grid.h"
#include "common/nodal_fields.h"
#include "common/units.h"

namespace lf {

// Writes the limits block (an empty line and seven lines) to one unit.
void writeLimitsBlock(Units& io, int unit);

// Bounds the heat-flows that the grid file gave its nodes: a non-zero one is
// raised to the lower limit at the node's elevation, every one is lowered to
// hfMax.
void clampNodeHeatFlow(const FiniteElementGrid& grid, NodalFields& nodal);

// Visits every node once: the column solution at its position, the six values
// stored, one row of the results table in the log, the progress counter on the
// console.
void runNodeLoop(Units& io, const FiniteElementGrid& grid, NodalFields& nodal, const ColumnInputs& in);

} // namespace lf
