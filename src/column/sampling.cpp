#include "column/sampling.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "common/fields.h"
#include "common/grid_cell.h"
#include "common/limits.h"
#include "common/run_errors.h"

namespace lf {

namespace {

// The run-time error for a grid that has no cell to interpolate in. The
// reader refuses only a header that gives no count (a spacing of zero or not
// finite, more values than a grid can hold); one of fewer than two rows or
// columns, or with a negative spacing, is read as it stands, so the problem
// is named here, at the first sample.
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

inline double heldToUnit(double f) { return f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f); }

} // namespace

GridSample sampleDataGrid(const DataGrid& g, double lon, double lat, UnknownCorners rule) {
    if (g.nLat < 2 || g.nLon < 2 || !(g.dLat > 0) || !(g.dLon > 0)) [[unlikely]]
        refuseUnusableGrid(g);

    // The cell by the one placing rule, then bilinear weights in it.
    const GridCell cell = cellOfPoint(g, lon, lat);
    GridSample s;
    s.rowFraction = cell.rowFraction;
    s.columnFraction = cell.columnFraction;
    const double r = heldToUnit(s.rowFraction);
    const double c = heldToUnit(s.columnFraction);

    // The corners (i, j), (i, j+1), (i+1, j), (i+1, j+1), in that order,
    // through the grid's one accessor, whether it is held whole or in part.
    const CellCorners corners = g.cornersOf(cell.i, cell.j);
    const double w[4] = {(1 - r) * (1 - c), (1 - r) * c, r * (1 - c), r * c};
    double v[4];
    bool unknown[4];
    bool anyUnknown = false, anyMissing = false;
    for (int q = 0; q < 4; ++q) {
        // A missing value is never compared or used (the accessor gives 0 for
        // it): it may be a NaN, which the run's traps would stop.
        const bool missing = corners.missing[q];
        v[q] = corners.value[q];
        unknown[q] = missing || (rule == UnknownCorners::MissingOrAge200 && v[q] >= unknownSeafloorAge);
        anyMissing |= missing;
        anyUnknown |= unknown[q] && w[q] > 0.0;   // corners of weight 0 do not count
    }

    if (!anyUnknown) {
        // A missing corner of weight 0 takes the value of a corner that counts,
        // so that it drops out of the interpolation without a NaN.
        if (anyMissing) {
            double stand = 0.0;
            for (int q = 3; q >= 0; --q)
                if (w[q] > 0.0) stand = v[q];
            for (int q = 0; q < 4; ++q)
                if (corners.missing[q]) v[q] = stand;
        }
        // Bilinear: along rows i and i+1 first, then between them.
        const double a = v[0] + c * (v[1] - v[0]);
        const double b = v[2] + c * (v[3] - v[2]);
        s.value = a + r * (b - a);
        return s;
    }

    // Some corners that count are unknown: the known ones decide when they
    // weigh at least half, summed in corner order.
    double known = 0.0, sum = 0.0;
    for (int q = 0; q < 4; ++q)
        if (!unknown[q] && w[q] > 0.0) {
            known += w[q];
            sum += w[q] * v[q];
        }
    if (known >= 0.5) {
        s.value = sum / known;
    } else {
        s.unknown = true;
    }
    return s;
}

void refuseNoDataNear(const DataGrid& g, std::int64_t nodeNumber, double lon, double lat) {
    char where[96];
    std::snprintf(where, sizeof where, " (longitude %.4f, latitude %.4f)", lon, lat);
    IoError e(g.unit, g.file,
              "no data near node " + std::to_string(nodeNumber) + where +
                  ": the dataset's values around it are missing, or the valid ones weigh less than half");
    e.aboutValues = g.fileKind == DataFileKind::Memory;
    throw e;
}

void foldSample(OutsideFlags& flags, const GridSample& s) {
    const double rf = s.rowFraction, cf = s.columnFraction;
    flags.outsideSlightly |= rf < -0.01 || rf > 1.01 || cf < -0.01 || cf > 1.01;
    flags.outsideFar |= rf < -1.01 || rf > 2.01 || cf < -1.01 || cf > 2.01;
}

void writeOutsideWarning(Units& io, int logUnit, const OutsideFlags& flags, double lon, double lat) {
    if (flags.outsideFar) {
        writeRecord(io, logUnit,
                    Rec("           WARNING: (").f(lon, 8, 3).a("E, ").f(lat, 7, 3).a("N) IS FAR OUTSIDE DATA GRID(S)."));
        writeRecord(io, logUnit, "               Necessary data will be extrapolated outside grid edge(s).");
    } else if (flags.outsideSlightly) {
        // This one has a blank before the N; the far warning has none.
        writeRecord(io, logUnit,
                    Rec("           WARNING: (").f(lon, 8, 3).a("E, ").f(lat, 7, 3).a(" N) IS SLIGHTLY OUTSIDE DATA GRID(S)."));
    }
}

} // namespace lf
