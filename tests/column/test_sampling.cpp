/*
 * Checks bilinear sampling of a gridded dataset on small grids whose values can be worked out by
 * hand. A position becomes a cell and two fractions; the fractions show how far outside the grid
 * it lies, while the value is computed with them held to the cell. Samples are then folded into
 * flags that pile up over several calls, and the flags decide which warning is written. Unusable
 * grids and nodes without data end in an IoError, whose text is compared exactly. One test runs in
 * a child process, because it turns on floating-point traps.
 */
#include "column/sampling.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "column/grid_builder.h"
#include "common/run_errors.h"
#include "support/test_io.h"

namespace lf {
namespace {

using test::makeGrid;

// 3 rows (lat 20, 10, 0) by 4 columns (lon 0, 10, 20, 30); value(i, j) = 10 i + j.
DataGrid smallGrid() {
    // The arguments are first longitude, spacing and number of columns, then first latitude,
    // spacing and number of rows; the values run row by row from the north.
    return makeGrid(0, 10, 4, 20, 10, 3, {11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34});
}

struct SampleCase {
    const char* what;
    double lon, lat;
    // The fractions are expected as they come, not held to 0..1. Latitude -15 is 3.5 rows below
    // the first; the last cell starts at row 1 counted from 0, so its row fraction is 2.5.
    double value, rowFraction, columnFraction;
    bool slightly, far;
};

TEST(SampleDataGrid, PositionsInsideAndAroundTheGrid) {
    const DataGrid g = smallGrid();
    const SampleCase cases[] = {
        {"north-west corner", 0, 20, 11, 0, 0, false, false},
        {"south-east corner, last cell at fraction 1", 30, 0, 34, 1, 1, false, false},
        {"centre of a cell", 15, 5, 27.5, 0.5, 0.5, false, false},
        {"on an inner grid line, the next cell", 10, 10, 22, 0, 0, false, false},
        // Within 1e-5 of a cell before a grid line: the next cell, with a tiny
        // negative fraction held to 0.
        {"just before a grid line", 10 - 0.5e-4, 10 + 0.5e-4, 22, -0.5e-5, -0.5e-5, false, false},
        {"half a cell north: row 1 only", 5, 25, 11.5, -0.5, 0.5, true, false},
        {"1.5 cells south: the last row", 25, -15, 33.5, 2.5, 0.5, true, true},
        {"less than 1 % of a cell east", 30.09, 10, 24, 0.0, 1.009, false, false},
        {"just over 1 % of a cell west", -0.11, 10, 21, 0.0, -0.011, true, false},
        {"about a cell west is not yet far", -10.05, 10, 21, 0.0, -1.005, true, false},
        {"just beyond 1.01 cells west is far", -10.2, 10, 21, 0.0, -1.02, true, true},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.what);
        const GridSample s = sampleDataGrid(g, c.lon, c.lat);
        // The tolerance is tight enough to prove the holding: just before the grid line, unheld
        // fractions of -0.5e-5 would give about 22 - 5.5e-5.
        EXPECT_NEAR(s.value, c.value, 1e-9);
        EXPECT_NEAR(s.rowFraction, c.rowFraction, 1e-9);
        EXPECT_NEAR(s.columnFraction, c.columnFraction, 1e-9);
        // Fresh flags for each case, since folding a sample never clears what an earlier one set.
        OutsideFlags f;
        foldSample(f, s);
        EXPECT_EQ(f.outsideSlightly, c.slightly);
        EXPECT_EQ(f.outsideFar, c.far);
    }
    // The corners are the grid's values exactly, not merely close.
    EXPECT_EQ(sampleDataGrid(g, 0, 20).value, 11);
    EXPECT_EQ(sampleDataGrid(g, 30, 0).value, 34);
}

TEST(SampleDataGrid, TwoByTwoGridUsesItsOneCell) {
    // Columns lie at longitudes -1 and 1, rows at latitudes 1 and -1, so (0, 0) is the centre: (1
    // + 2 + 7 + 10) / 4 = 5.
    const DataGrid g = makeGrid(-1, 2, 2, 1, 2, 2, {1, 2, 7, 10});
    EXPECT_DOUBLE_EQ(sampleDataGrid(g, 0, 0).value, 5.0);   // the mean of the four
    EXPECT_DOUBLE_EQ(sampleDataGrid(g, 1, 1).value, 2.0);
    EXPECT_DOUBLE_EQ(sampleDataGrid(g, -1, -1).value, 7.0);
    EXPECT_DOUBLE_EQ(sampleDataGrid(g, 5, -5).value, 10.0);  // beyond a corner: the corner
}

TEST(SampleDataGrid, LongitudeMovesByAFullTurnOnlyIntoTheRange) {
    // value = longitude of the column, so the value shows the longitude used.
    std::vector<double> v;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 360; ++j) v.push_back(j);
    // Two equal rows, because sampling needs at least two; at latitude 0.5 they average to the
    // column's longitude alone.
    const DataGrid g0to359 = makeGrid(0, 1, 360, 1, 1, 2, v);
    v.clear();
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j <= 360; ++j) v.push_back(j - 180);
    const DataGrid gm180to180 = makeGrid(-180, 1, 361, 1, 1, 2, v);

    // For -0.5 on the 0 to 359 grid, adding 360 gives 359.5, still outside, so the longitude stays
    // and the value is held at column 0. Likewise 359.5 stays in the last cell, which starts at
    // 358: fraction 1.5.
    struct { const DataGrid* g; double lon, value, columnFraction; } cases[] = {
        {&g0to359, -10, 350, 0},        // +360 lands inside
        {&g0to359, 365.5, 5.5, 0.5},    // -360 lands inside
        {&gm180to180, 350, -10, 0},
        {&gm180to180, -190, 170, 0},
        {&g0to359, -0.5, 0, -0.5},      // neither lands inside: no wrap across the seam
        {&g0to359, 359.5, 359, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lon);
        const GridSample s = sampleDataGrid(*c.g, c.lon, 0.5);
        EXPECT_NEAR(s.value, c.value, 1e-9);
        EXPECT_NEAR(s.columnFraction, c.columnFraction, 1e-9);
    }
}

TEST(SampleDataGrid, HugeCoordinatesTakeTheEdgeCell) {
    const DataGrid g = smallGrid();
    const GridSample east = sampleDataGrid(g, 1e300, 20);
    EXPECT_EQ(east.value, 14);
    // 1e300 over a spacing of 10 is 1e299 cells. The fraction must keep that size although the
    // value is the corner's, because the far flag is derived from it.
    EXPECT_GT(east.columnFraction, 1e298);
    const GridSample west = sampleDataGrid(g, -1e300, 0);
    EXPECT_EQ(west.value, 31);
    EXPECT_LT(west.columnFraction, -1e298);
    EXPECT_EQ(sampleDataGrid(g, 10, -1e300).value, 32);
    OutsideFlags f;
    foldSample(f, east);
    EXPECT_TRUE(f.outsideFar);
}

TEST(SampleDataGrid, UnusableGridStopsTheRunNamingTheHeaderProblem) {
    // The grids are given no values: the stop depends on the header alone. The counts also cover
    // the singular and plural wording of rows and columns.
    struct { DataGrid g; const char* text; } cases[] = {
        {makeGrid(0, 0.5, 720, 10, 1, 1, {}, 4, "hf.grd"),
         "cannot sample a gridded dataset of 1 row and 720 columns: at least 2 of each are needed"},
        {makeGrid(0, 1, 1, 10, 1, 5, {}, 4, "hf.grd"),
         "cannot sample a gridded dataset of 5 rows and 1 column: at least 2 of each are needed"},
        {makeGrid(0, 1, 0, 10, 1, 0, {}, 4, "hf.grd"),
         "cannot sample a gridded dataset of 0 rows and 0 columns: at least 2 of each are needed"},
        {makeGrid(0, 0, 3, 10, 1, 3, {}, 4, "hf.grd"),
         "cannot sample a gridded dataset whose longitude spacing is 0: the spacings must be positive"},
        {makeGrid(0, 1, 3, 10, -0.5, 3, {}, 4, "hf.grd"),
         "cannot sample a gridded dataset whose latitude spacing is -0.5: the spacings must be positive"},
    };
    for (const auto& c : cases) {
        try {
            sampleDataGrid(c.g, 0, 0);
            // A non-fatal failure, so the remaining cases still run when one grid is wrongly
            // accepted.
            ADD_FAILURE() << "no stop for: " << c.text;
        } catch (const IoError& e) {
            EXPECT_EQ(e.unit, 4);
            EXPECT_EQ(e.file, "hf.grd");
            EXPECT_EQ(e.what_, c.text);
        }
    }
}

// One cell, lon 0..10 and lat 10..0; corners in the order (1,1) north-west,
// (1,2) north-east, (2,1) south-west, (2,2) south-east. 'U' marks an unknown
// corner, written as an unknown age (999) or as a missing value (NaN).
TEST(SampleDataGrid, UnknownCornersCountByTheirWeights) {
    // A marker outside the range of the corner values used below, replaced before any grid is
    // built.
    constexpr double U = -1;
    struct Case {
        const char* what;
        double corners[4];
        double lon, lat;
        bool unknown;
        double value;   // when known
    } cases[] = {
        {"all known: plain bilinear", {20, 30, 40, 50}, 5, 5, false, 35},
        {"all unknown", {U, U, U, U}, 5, 5, true, 0},
        {"one unknown, known weights 0.4375 < 0.5", {20, 30, 40, U}, 7.5, 2.5, true, 0},
        {"two unknown, known weights exactly 0.5", {20, 30, U, U}, 2.5, 5, false, 22.5},
        {"one unknown, known weights 0.75", {20, 30, 40, U}, 5, 5, false, 30},
        {"a tenth of a cell from an unknown corner", {20, U, U, U}, 1, 10, false, 20},
        {"on a known grid point beside unknown ones", {20, U, U, U}, 0, 10, false, 20},
        {"unknown corners of weight 0 only", {20, 30, U, U}, 4, 10, false, 24},
        {"beyond the edge, weights held", {U, 30, U, 50}, 14, 5, false, 40},
    };
    // At (7.5, 2.5) both fractions are 0.75, so the unknown south-east corner weighs 0.5625 and
    // the rest 0.4375: unknown. At (2.5, 5) the known corners weigh 0.375 and 0.125, just enough,
    // and the value is divided by their sum: (7.5 + 3.75) / 0.5 = 22.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> ages, gaps;
        for (const double v : c.corners) {
            ages.push_back(v == U ? 999.0 : v);
            gaps.push_back(v == U ? std::numeric_limits<double>::quiet_NaN() : v);
        }
        const DataGrid age = makeGrid(0, 10, 2, 10, 10, 2, ages, 7);
        const DataGrid gappy = makeGrid(0, 10, 2, 10, 10, 2, gaps);
        // The same gaps in three forms must give the same answer: 999 counts as unknown only when
        // the age rule is asked for, NaN under either rule.
        for (const GridSample& s : {sampleDataGrid(age, c.lon, c.lat, UnknownCorners::MissingOrAge200),
                                    sampleDataGrid(gappy, c.lon, c.lat),
                                    sampleDataGrid(gappy, c.lon, c.lat, UnknownCorners::MissingOrAge200)}) {
            EXPECT_EQ(s.unknown, c.unknown);
            if (!c.unknown) {
                // Exact comparison, so the division by the known weights may not leave a rounding
                // error in these cases. The value of an unknown sample is left unchecked.
                EXPECT_EQ(s.value, c.value);
            }
        }
    }
    // Elsewhere than in the ages, 999 is a value like any other; and a grid
    // without unknown corners is sampled as always, bit for bit.
    const DataGrid g = makeGrid(0, 10, 2, 10, 10, 2, {20, 999, 40, 50});
    const GridSample s = sampleDataGrid(g, 1, 10);
    EXPECT_FALSE(s.unknown);
    // Written in the form of the interpolation, since the comparison is exact; 999 enters as an
    // ordinary number and gives about 117.9.
    EXPECT_EQ(s.value, 20 + 0.1 * (999 - 20));
    const DataGrid big = smallGrid();
    for (const double lon : {0.3, 7.7, 13.1, 29.99})
        for (const double lat : {19.9, 12.5, 3.3}) {
            const GridSample a = sampleDataGrid(big, lon, lat);
            const GridSample b = sampleDataGrid(big, lon, lat, UnknownCorners::MissingOrAge200);
            EXPECT_FALSE(a.unknown);
            // No value here is unknown under either rule, so asking for the age rule may not
            // change even the last bit.
            EXPECT_EQ(a.value, b.value);
        }
}

// Runs under the run's traps; exits 0 when every sample is what it should be.
[[noreturn]] void sampleTinySpacingsUnderTraps() {
    // From here on an invalid operation, a division by zero or an overflow raises a signal that
    // kills the process instead of quietly giving NaN or infinity.
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    // Results are gathered in a flag because this runs in a child process, where only the exit
    // status reports back to the test.
    bool ok = true;
    // Spacings near the smallest double: a point a few degrees away lies
    // beyond the grid by far more cells than a double can count.
    const DataGrid g = makeGrid(0, 3e-308, 2, 0, 3e-308, 2, {1, 2, 3, 4});
    // 10 / 3e-308 is about 3.3e308, above the largest double, so a plain division would overflow
    // and trap. Each point off the origin must take its nearest corner: (10, -10) the south-east
    // one, 4.
    const struct { double lon, lat, value; } cases[] = {{10, -10, 4}, {-10, 10, 1}, {10, 10, 2}, {0, 0, 1}};
    for (const auto& c : cases) {
        const GridSample s = sampleDataGrid(g, c.lon, c.lat);
        OutsideFlags f;
        foldSample(f, s);
        // Only the origin lies on the grid; the other points must be flagged as far.
        ok = ok && s.value == c.value && (f.outsideFar == (c.lon != 0));
    }
    // A gappy grid takes the same path.
    const DataGrid h = makeGrid(0, 3e-308, 2, 0, 3e-308, 2, {1, std::numeric_limits<double>::quiet_NaN(), 3, 4});
    // The north-east corner is missing. Held at that corner, the sample has no known weight; held
    // at the south-west one, the gap weighs 0 and the value is 3.
    ok = ok && sampleDataGrid(h, 10, 10).unknown && sampleDataGrid(h, -10, -10).value == 3;
    std::exit(ok ? 0 : 1);
}

TEST(SampleDataGridDeathTest, SpacingsNearTheSmallestDoubleNeverTrap) {
    // The child process keeps the traps away from the other tests, and a trap ends it by a signal,
    // which does not count as exit code 0.
    EXPECT_EXIT(sampleTinySpacingsUnderTraps(), ::testing::ExitedWithCode(0), "");
}

TEST(SampleDataGrid, NoDataNearANodeNamesDatasetNodeAndPosition) {
    const DataGrid g = makeGrid(0, 10, 2, 10, 10, 2, {1, 2, 3, 4}, 11, "crust.nc");
    try {
        refuseNoDataNear(g, 1004, -12.5, 3.25);
        // Reached only if the call returns; it has to throw.
        FAIL();
    } catch (const IoError& e) {
        EXPECT_EQ(describe(e),
                  "lithfill2023: run-time error on unit 11 (file \"crust.nc\"): no data near node 1004 "
                  "(longitude -12.5000, latitude 3.2500): the dataset's values around it are missing, "
                  "or the valid ones weigh less than half");
    }
}

TEST(OutsideWarning, FarWinsOverSlightAndTheTextsAreExact) {
    test::TestIo t;
    const std::string log = t.output(13, "log.txt");
    const DataGrid g = smallGrid();
    OutsideFlags none;
    foldSample(none, sampleDataGrid(g, 15, 5));
    // Flags that were never set write nothing: the expected log has no line for this position.
    writeOutsideWarning(t.io, 13, none, 15, 5);

    OutsideFlags slight;
    foldSample(slight, sampleDataGrid(g, 5, 25));
    // The warning prints the position handed to it, not the sampled one, rounded to three
    // decimals: -28.6479 becomes -28.648.
    writeOutsideWarning(t.io, 13, slight, -28.6479, 25);

    OutsideFlags both;
    foldSample(both, sampleDataGrid(g, 5, 25));     // slightly
    foldSample(both, sampleDataGrid(g, 25, -15));   // far
    foldSample(both, sampleDataGrid(g, 15, 5));     // inside: clears nothing
    // Both flags are set by now, yet only the far text may appear, with its extra line on
    // extrapolation.
    writeOutsideWarning(t.io, 13, both, 365.25, -15);
    // The units are closed before the log is read back, so the comparison sees the finished file.
    closeAll(t.io);

    EXPECT_EQ(test::readFile(log),
              "           WARNING: ( -28.648E,  25.000 N) IS SLIGHTLY OUTSIDE DATA GRID(S).\n"
              "           WARNING: ( 365.250E, -15.000N) IS FAR OUTSIDE DATA GRID(S).\n"
              "               Necessary data will be extrapolated outside grid edge(s).\n");
}

} // namespace
} // namespace lf
