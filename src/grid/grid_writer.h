#pragma once
#include "common/finite_element_grid.h"
#include "common/nodal_fields.h"
#include "common/units.h"

namespace lf {

// Announces the output file on the screen and writes the grid with its nodal
// values as a new .feg file on unit gridUnit.
void writeGrid(Units& io, int gridUnit, const FiniteElementGrid& grid, const NodalFields& nodal);

} // namespace lf
