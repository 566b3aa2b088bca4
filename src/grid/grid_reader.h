#pragma once
#include "common/finite_element_grid.h"
#include "common/nodal_fields.h"
#include "common/units.h"

namespace lf {

// Reads the .feg file on unit iUnitG, checks it record by record, and fills the
// grid and the ELEV and dQdTdA arrays of the nodal fields (all six arrays are
// sized to numNod). Messages go to iUnitT; any defect stops the run.
void readGrid(Units& io, int iUnitG, int iUnitT, int maxDOF, int maxEl, int maxFEl, int maxNod,
              FiniteElementGrid& grid, NodalFields& nodal);

} // namespace lf
