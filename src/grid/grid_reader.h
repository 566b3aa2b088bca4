#pragma once
#include "common/finite_element_grid.h"
#include "common/nodal_fields.h"
#include "common/units.h"

namespace lf {

struct MessageSink;

// The capacities a grid is checked against.
struct GridCapacities {
    int maxDOF, maxEl, maxFEl, maxNod;
};

// Reads the .feg file on unit gridUnit, checks it record by record, and fills the
// grid and the ELEV and dQdTdA arrays of the nodal fields (all six arrays are
// sized to numNod). The read is announced on the screen first. Messages go to
// messageUnit; any defect stops the run.
void readGrid(Units& io, int gridUnit, int messageUnit, int maxDOF, int maxEl, int maxFEl, int maxNod,
              FiniteElementGrid& grid, NodalFields& nodal);

// The same read of a grid file already open as u, with no announcement, its
// messages handed to out and its defects stopping with a FatalStop that carries
// the message. With computedColumns the node records' columns 6 to 9 (zMNode,
// tLNode, chemical_Delta_rho and cooling_curvature of a filled grid) are read
// too, from the same line and by the same rule as its first five (absent ones
// are 0); a value there that cannot be read is an IoError.
void readGridFile(InputUnit& u, const MessageSink& out, const GridCapacities& cap, FiniteElementGrid& grid,
                  NodalFields& nodal, bool computedColumns = false);

} // namespace lf
