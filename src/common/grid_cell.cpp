#include "common/grid_cell.h"

#include <cmath>
#include <limits>

namespace lf {

namespace {

// The cell index of a position y (in cells from the first grid line): the
// integer part of y + 1.00001, held to 1..n-1. Holding in floating point before
// the conversion gives the same index for every ordinary y (truncation is
// monotone and keeps whole numbers) and keeps a huge or infinite y from
// overflowing the integer; a NaN takes the first cell.
inline int cellIndex(double y, int n) {
    const double v = y + 1.00001;
    const double top = n - 1;
    const double held = v >= 1.0 ? (v <= top ? v : top) : 1.0;
    return static_cast<int>(held);
}

// d / step for a positive step, without the overflow that the run would trap:
// a spacing near the smallest double makes the position of a point a few
// degrees away too large for a double. Such a quotient is taken as the
// largest double of its sign, which is beyond every cell and every outside
// limit just as the true quotient is.
inline double cellsAlong(double d, double step) {
    constexpr double limit = 0x1p1022;   // half the largest double
    if (step >= 1.0 || std::fabs(d) < limit * step) return d / step;
    return d < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
}

} // namespace

GridCell cellOfPoint(const DataGrid& g, double lon, double lat) {
    double lambda = lon;
    if (lon < g.lonMin || lon > g.lonMax) {
        const double east = lon + 360.0, west = lon - 360.0;
        if (g.lonMin <= east && east <= g.lonMax)
            lambda = east;
        else if (g.lonMin <= west && west <= g.lonMax)
            lambda = west;
    }

    // The 1.00001 puts a point within 1e-5 of a cell before a grid line into
    // the next cell, where its tiny negative fraction is held to 0.
    const double north = g.latMax - lat;
    const double east = lambda - g.lonMin;
    GridCell c;
    c.i = cellIndex(cellsAlong(north, g.dLat), g.nLat);
    c.j = cellIndex(cellsAlong(east, g.dLon), g.nLon);
    c.rowFraction = cellsAlong(north - (c.i - 1) * g.dLat, g.dLat);
    c.columnFraction = cellsAlong(east - (c.j - 1) * g.dLon, g.dLon);
    return c;
}

} // namespace lf
