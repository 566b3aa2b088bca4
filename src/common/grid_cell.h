#pragma once
#include <vector>

#include "common/data_grid.h"

namespace lf {

// A point at which datasets are sampled, in degrees.
struct SamplePoint {
    double lon = 0, lat = 0;
};

// The cell of a grid that a point takes its corners from, and the point's
// position in it before it is held to the cell (fractions outside 0..1 lie
// beyond the grid). The corners are (i, j), (i, j+1), (i+1, j), (i+1, j+1),
// with 1 <= i < nLat and 1 <= j < nLon.
struct GridCell {
    int i = 1, j = 1;
    double rowFraction = 0, columnFraction = 0;
};

// The one rule that places a point in a cell: the longitude is moved by a full
// turn only when that lands inside the grid's range (the grid is never wrapped
// across its seam); rows are counted from the northern edge and columns from
// the western one; a point within 1e-5 of a cell before a grid line goes into
// the next cell, and a point beyond an edge takes the edge cell. Needs the
// grid's frame only (its values may not be read yet), with at least 2 rows and
// columns and positive spacings.
GridCell cellOfPoint(const DataGrid& g, double lon, double lat);

} // namespace lf
