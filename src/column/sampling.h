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
    // The point has no usable value: the corners of its cell that count are
    // unknown, or the known ones weigh less than half. value is then 0.
    bool unknown = false;
};

// Which corner values of a cell are unknown: missing ones (a fill value or
// NaN) in every dataset; in the seafloor-age dataset also ages of 200 Ma or
// more, the mark of unknown seafloor.
enum class UnknownCorners { Missing, MissingOrAge200 };

// Bilinear interpolation in the cell holding (lon, lat), degrees. Points
// outside the grid take the nearest edge cell with weights held to its edge.
// A cell whose corners of non-zero weight are all known is interpolated as
// always; one that mixes known and unknown corners takes the weighted mean of
// the known ones when their weights add up to at least 0.5, and is unknown
// otherwise, as is a cell whose counted corners are all unknown.
// A grid that cannot be sampled (fewer than 2 rows or columns, a spacing that
// is not positive) stops the run with an IoError naming dataset, unit and file.
GridSample sampleDataGrid(const DataGrid& g, double lon, double lat,
                          UnknownCorners rule = UnknownCorners::Missing);

// Stops the run for a node at which a dataset has no usable value, naming the
// dataset's unit and file, the node's number and its position.
[[noreturn]] void refuseNoDataNear(const DataGrid& g, std::int64_t nodeNumber, double lon, double lat);

// The per-node flags of the outside-grid warning.
struct OutsideFlags {
    bool outsideSlightly = false;
    bool outsideFar = false;
};
void foldSample(OutsideFlags& flags, const GridSample& s);

// Writes the far or the slight warning for the node to logUnit, if any.
void writeOutsideWarning(Units& io, int logUnit, const OutsideFlags& flags, double lon, double lat);

} // namespace lf
