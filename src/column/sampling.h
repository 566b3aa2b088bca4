#pragma once
#include <string_view>

#include "common/data_grid.h"
#include "common/units.h"

namespace lf {

// The value of a grid at a point, with the point's position in the chosen cell
// before it was held to the cell (fractions outside 0..1 lie beyond the grid).
struct GridSample {
    double value = 0;
    double rowFraction = 0;
    double columnFraction = 0;
};

// Bilinear interpolation in the cell holding (lon, lat), degrees. Points
// outside the grid take the nearest edge cell with weights held to its edge.
// A grid that cannot be sampled (fewer than 2 rows or columns, a spacing that
// is not positive) stops the run with an IoError naming dataset, unit and file.
GridSample sampleDataGrid(const DataGrid& g, double lon, double lat);

// The per-node flags of the outside-grid warning.
struct OutsideFlags {
    bool outsideSlightly = false;
    bool outsideFar = false;
};
void foldSample(OutsideFlags& flags, const GridSample& s);

// Writes the far or the slight warning for the node to iUnitL, if any.
void writeOutsideWarning(Units& io, int iUnitL, const OutsideFlags& flags, double lon, double lat);

} // namespace lf
