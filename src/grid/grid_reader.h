#pragma once
#include "common/finite_element_grid.h"
#include "common/nodal_fields.h"
#include "common/units.h"

namespace lf {

// Reads the .feg file on unit gridUnit, checks it record by record, and fills the
// grid and the ELEV and dQdTdA arrays of the nodal fields (all six arrays are
// sized to numNod). Messages go to messageUnit; any defect stops the run.
void readGrid(Units& io, int gridUnit, int messageUnit, int maxDOF, int maxEl, int maxFEl, int maxNod,
              FiniteElementGrid& grid, NodalFields& nodal);

} // namespace lf
