#pragma once
#include "common/capacities.h"
#include "common/finite_element_grid.h"
#include "common/stop.h"

namespace lf {

// Checks that the grid is a usable grid of a spherical shell, in six steps:
// orphan nodes, merging of coincident nodes at fault ends, element geometry,
// element distortion, perimeter tracing, fault-dip classification. May move
// node positions (merging). Messages go to the sink; a defect stops (stopWith).
// The wedge of a run: a fault element whose dips lie within 15 degrees of
// the vertical at an integration point is strike-slip there.
inline constexpr double runStrikeSlipWedge = 15.0 * degToRad;

void verifyGridTopology(const MessageSink& out, FiniteElementGrid& grid, double radius, double strikeSlipWedge);

} // namespace lf
