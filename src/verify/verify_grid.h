#pragma once
#include "common/finite_element_grid.h"
#include "common/units.h"

namespace lf {

// Checks that the grid is a usable grid of a spherical shell, in six steps:
// orphan nodes, merging of coincident nodes at fault ends, element geometry,
// element distortion, perimeter tracing, fault-dip classification. May move
// node positions (merging). Messages go to messageUnit; a defect stops the run.
void verifyGridTopology(Units& io, FiniteElementGrid& grid, double radius, double strikeSlipWedge,
                        int messageUnit);

} // namespace lf
