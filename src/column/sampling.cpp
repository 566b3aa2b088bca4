#include "column/sampling.h"

#include <cstdio>
#include <string>

#include "common/fields.h"
#include "common/run_errors.h"

namespace lf {

namespace {

// The text of the stop for a grid that has no cell to interpolate in. The
// reader takes any header as it stands, so the problem is named here.
[[noreturn]] void refuseUnusableGrid(const DataGrid& g) {
    std::string what;
    if (g.nLat < 2 || g.nLon < 2) {
        what = "cannot sample a gridded dataset of " + std::to_string(g.nLat) +
               (g.nLat == 1 ? " row" : " rows") + " and " + std::to_string(g.nLon) +
               (g.nLon == 1 ? " column" : " columns") + ": at least 2 of each are needed";
    } else {
        const bool badLat = !(g.dLat > 0);
        char spacing[32];
        std::snprintf(spacing, sizeof spacing, "%g", badLat ? g.dLat : g.dLon);
        what = std::string("cannot sample a gridded dataset whose ") +
               (badLat ? "latitude" : "longitude") + " spacing is " + spacing +
               ": the spacings must be positive";
    }
    throw IoError(g.unit, g.file, what);
}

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

inline double heldToUnit(double f) { return f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f); }

} // namespace

GridSample sampleDataGrid(const DataGrid& g, double lon, double lat) {
    if (g.nLat < 2 || g.nLon < 2 || !(g.dLat > 0) || !(g.dLon > 0)) [[unlikely]]
        refuseUnusableGrid(g);

    // A longitude outside the grid's range is moved by a full turn only when
    // that lands inside the range; the grid is never wrapped across its seam.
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
    const int i = cellIndex(north / g.dLat, g.nLat);
    const double east = lambda - g.lonMin;
    const int j = cellIndex(east / g.dLon, g.nLon);

    GridSample s;
    s.rowFraction = (north - (i - 1) * g.dLat) / g.dLat;
    s.columnFraction = (east - (j - 1) * g.dLon) / g.dLon;
    const double r = heldToUnit(s.rowFraction);
    const double c = heldToUnit(s.columnFraction);

    // Bilinear: along rows i and i+1 first, then between them.
    const double v11 = g.value(i, j), v12 = g.value(i, j + 1);
    const double v21 = g.value(i + 1, j), v22 = g.value(i + 1, j + 1);
    const double a = v11 + c * (v12 - v11);
    const double b = v21 + c * (v22 - v21);
    s.value = a + r * (b - a);
    return s;
}

void foldSample(OutsideFlags& flags, const GridSample& s) {
    const double rf = s.rowFraction, cf = s.columnFraction;
    flags.outsideSlightly |= rf < -0.01 || rf > 1.01 || cf < -0.01 || cf > 1.01;
    flags.outsideFar |= rf < -1.01 || rf > 2.01 || cf < -1.01 || cf > 2.01;
}

void writeOutsideWarning(Units& io, int iUnitL, const OutsideFlags& flags, double lon, double lat) {
    if (flags.outsideFar) {
        writeRecord(io, iUnitL,
                    Rec("           WARNING: (").f(lon, 8, 3).a("E, ").f(lat, 7, 3).a("N) IS FAR OUTSIDE DATA GRID(S)."));
        writeRecord(io, iUnitL, "               Necessary data will be extrapolated outside grid edge(s).");
    } else if (flags.outsideSlightly) {
        // This one has a blank before the N; the far warning has none.
        writeRecord(io, iUnitL,
                    Rec("           WARNING: (").f(lon, 8, 3).a("E, ").f(lat, 7, 3).a(" N) IS SLIGHTLY OUTSIDE DATA GRID(S)."));
    }
}

} // namespace lf
