#pragma once
#include <string>

#include "common/finite_element_grid.h"
#include "common/nodal_fields.h"

namespace lf::map {

// A filled grid as the map draws it: the grid as lithfill2023 reads it, and
// all six nodal values of every node.
struct MapGrid {
    FiniteElementGrid grid;
    NodalFields nodal;
};

// Reads a .feg file with the program's own grid reader (fake nodes, LR numbers
// and fault elements exactly as a run reads them), with the four values a run
// leaves aside (columns six to nine of the node records) in the same pass.
// Throws MapError with the reader's own message when the grid cannot be read,
// and when no node has a value other than zero in any of the four (an input
// grid, not a filled one).
MapGrid readMapGrid(const std::string& path);

// The verification a run makes of a grid before anything else, so that a grid
// lithfill2023 stops on (for one, a node whose latitude cannot be read is
// taken as 0, which distorts its elements) is refused with the same message,
// as a MapError.
void verifyMapGrid(const std::string& path, const MapGrid& m);

} // namespace lf::map
