/*
 * Checks how a column of crust and mantle lithosphere is chosen and solved at one position,
 * against node values read from a fixture and against hand-written cases. The fixture test loads
 * whole scenarios, links each one's inputs to its grids, builds the rise column from its
 * parameters, and compares six results and the logged text node by node. The remaining tests fill
 * small grids with a single value for each case and call the choice step alone, looking at its
 * numbers, its warning text or the dataset it reports as lacking data. The inputs refer to grids
 * and parameters by address, so a record is linked once it sits at its final place and before the
 * call that uses it.
 */
#include "column/assign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "column/age_tables.h"
#include "column/column_choice.h"
#include "column/grid_builder.h"
#include "support/test_io.h"

namespace lf {
namespace {

using test::constantGrid;
using test::makeGrid;

// Five datasets and the constants of a run.
struct Datasets {
    DataGrid elevation, heatFlow, age, crust, mantle;
    ParameterSet params;
    // After connect this holds the addresses of the grids and parameters above. A copied or moved
    // record would still point into the old one, so connect has to run again on the new record.
    ColumnInputs in;
    // Points the inputs at this record's own grids and constants.
    void connect(int kind, double tLAB) {
        in.datasets = RunDatasets{{&elevation, &heatFlow, &age, &crust, &mantle}};
        // This must follow the assignment above, which replaces the whole dataset record including
        // the mantle kind. Kind 1 is travel time; any other number is taken as boundary depth.
        in.datasets.mantleKind = kind == 1 ? MantleKind::TravelTime : MantleKind::BoundaryDepth;
        in.params = &params;
        in.tLAB = tLAB;
    }
};

// ---------------------------------------------------------------------------
// Nodes computed by tests/column/oracle_assign.py, an independent script
// written from the formulas of the column solution (regenerate the fixture
// with: python3 tests/column/oracle_assign.py tests/column/fixtures/assign_oracle.txt).

struct OracleNode {
    double lon, lat, q0;
    // In the order ELEV, dQdTdA, zMNode, tLNode, chemical_Delta_rho, cooling_curvature; the test's
    // names, floors and results arrays use the same order.
    double expected[6];
    // The exact text expected on unit 13, each line ended by a newline; empty when the node should
    // log nothing.
    std::string log;
};
struct OracleScenario {
    std::string name;
    Datasets d;
    std::vector<OracleNode> nodes;
};

// Reads the fixture line by line, the first word choosing what the rest means. The params, grid
// and node lines go to the latest scenario, so a scenario line must come before them. Lines with
// another first word, and blank ones, are passed over. A fixture that cannot be opened gives an
// empty list, which the scenario count in the test then catches.
std::vector<OracleScenario> readOracle() {
    std::ifstream f(std::string(LF_SOURCE_DIR) + "/tests/column/fixtures/assign_oracle.txt");
    std::vector<OracleScenario> out;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "scenario") {
            out.emplace_back();
            s >> out.back().name;
        } else if (key == "params") {
            ParameterSet& p = out.back().d.params;
            double tLAB;
            int kind;
            // The order of these reads is the file format: a value added or moved here must be
            // added or moved in the script that writes the fixture too.
            s >> p.alphaT[0] >> p.alphaT[1] >> p.conduc[0] >> p.conduc[1] >> p.radio[0] >> p.radio[1] >>
                p.rhoAst >> p.rhoBar[0] >> p.rhoBar[1] >> p.rhoH2O >> p.gMean >> p.oneKm >> p.tSurf >>
                p.temLim[0] >> p.temLim[1] >> tLAB >> kind;
            // Only the kind and tLAB are kept here. The pointers wait until the list is complete,
            // because adding a scenario can move the earlier records in memory.
            out.back().d.in.datasets.mantleKind = kind == 1 ? MantleKind::TravelTime : MantleKind::BoundaryDepth;
            out.back().d.in.tLAB = tLAB;
        } else if (key == "grid") {
            std::string name;
            double lonMin, dLon, latMax, dLat;
            int nLon, nLat;
            s >> name >> lonMin >> dLon >> nLon >> latMax >> dLat >> nLat;
            std::vector<double> v(static_cast<std::size_t>(nLon * nLat));
            for (double& x : v) s >> x;
            Datasets& d = out.back().d;
            // The names are those written in the fixture; an unknown one makes at() throw, so a
            // misspelt grid cannot be dropped silently.
            std::map<std::string, DataGrid*> grids{{"elevation", &d.elevation}, {"heatflow", &d.heatFlow},
                                                   {"age", &d.age}, {"crust", &d.crust}, {"mantle", &d.mantle}};
            *grids.at(name) = makeGrid(lonMin, dLon, nLon, latMax, dLat, nLat, v);
        } else if (key == "node") {
            OracleNode n;
            int nLog;
            s >> n.lon >> n.lat >> n.q0;
            for (double& e : n.expected) s >> e;
            s >> nLog;
            // The expected log lines follow the node line in the file, so they come from f and not
            // from s. Each loses its first four characters, a prefix that is not part of the
            // message; a line shorter than four makes substr throw.
            for (int k = 0; k < nLog && std::getline(f, line); ++k) n.log += line.substr(4) + "\n";
            out.back().nodes.push_back(n);
        }
    }
    return out;
}

TEST(Assign, AgreesWithTheIndependentOracle) {
    std::vector<OracleScenario> scenarios = readOracle();
    ASSERT_EQ(scenarios.size(), 3u);
    const char* names[6] = {"ELEV", "dQdTdA", "zMNode", "tLNode", "chemical_Delta_rho", "cooling_curvature"};
    // The allowed difference is this floor plus 1e-9 of the expected value, so results expected to
    // be zero can still be compared. For an elevation of -3000 it is 1e-6 + 3e-6 = 4e-6.
    const double floors[6] = {1e-6, 1e-12, 1e-6, 1e-6, 1e-9, 1e-18};
    for (OracleScenario& sc : scenarios) {
        // The list no longer grows, so the addresses taken here stay valid for the loop. The kind
        // goes back to its number because connect takes a number and overwrites the stored one.
        sc.d.connect(mantleKindNumber(sc.d.in.datasets.mantleKind), sc.d.in.tLAB);
        sc.d.in.rise = buildRiseColumn(sc.d.params);
        for (const OracleNode& n : sc.nodes) {
            SCOPED_TRACE(sc.name + " node (" + std::to_string(n.lon) + ", " + std::to_string(n.lat) + ")");
            test::TestIo t;
            const std::string log = t.output(13, "log.txt");
            const ColumnResult r = Assign(t.io, sc.d.in, n.lon, n.lat, n.q0);
            // Closing comes before the log is read back, so that buffered text has reached the
            // file.
            closeAll(t.io);
            const double got[6] = {r.ELEV, r.dQdTdA, r.zMNode, r.tLNode, r.chemical_Delta_rho, r.cooling_curvature};
            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR(got[k], n.expected[k], floors[k] + 1e-9 * std::fabs(n.expected[k])) << names[k];
            EXPECT_EQ(test::readFile(log), n.log);
        }
    }
}

// ---------------------------------------------------------------------------
// The choice of heat-flow and thicknesses, case by case.

struct Choice {
    const char* what;
    double q0, age, hfGrid, crust, mantleValue;
    int kind;
    double elevation;
    // A negative tL means the mantle thickness is not compared in that case.
    double q, zM, tL;
    // Applies to q and tL only; the elevation and zM must match exactly. A tolerance of 0 asks for
    // an exact match of q and tL as well.
    double tolerance;
};

TEST(ChooseColumn, HeatFlowAndThicknesses) {
    // Halfway between the heat-flows 0.3 and 0.1914: 0.3 - 0.5 x 0.1086 = 0.2457.
    const double hfAt3_5 = 0.3 + (1.5 / 3) * (0.1914 - 0.3);
    const double row150 = ageThicknessTable[150].age;   // 45.681 as stored
    // For the boundary-depth cases the expected thickness is the depth plus the elevation less the
    // crust: 100000 - 4000 - 7000 = 89000. A depth of 5000 would give -6000 and is held at 0.
    const Choice cases[] = {
        // Replaced within 0.001 of 0.3, kept otherwise (then held to the limits).
        {"0.3 replaced", 0.3, 3.5, 0.07, 20000, 0, 1, 0, hfAt3_5, 20000, -1, 1e-6},
        {"0.2995 replaced", 0.2995, 3.5, 0.07, 20000, 0, 1, 0, hfAt3_5, 20000, -1, 1e-6},
        {"0.3008 replaced", 0.3008, 3.5, 0.07, 20000, 0, 1, 0, hfAt3_5, 20000, -1, 1e-6},
        {"0.2985 kept", 0.2985, 3.5, 0.07, 20000, 0, 1, 0, 0.2985, 20000, -1, 0},
        {"0.0650 kept", 0.0650, 3.5, 0.07, 20000, 0, 1, 0, 0.0650, 20000, -1, 0},
        {"above hfMax held", 0.45, 3.5, 0.07, 20000, 0, 1, 0, 0.3, 20000, -1, 0},
        {"negative held at 0", -0.01, 3.5, 0.07, 20000, 0, 1, 0, 0.0, 20000, -1, 0},
        // Replacement by age: table below 200 Ma, the grid at 200 and more, hfMax at 0 and below.
        {"199.99 Ma", 0.3, 199.99, 0.07, 20000, 0, 1, 0, 0.0478, 20000, -1, 1e-7},
        {"200 Ma: the grid", 0.3, 200, 0.07, 20000, 0, 1, 0, 0.07, 20000, -1, 0},
        {"grid above hfMax held", 0.3, 250, 0.45, 20000, 0, 1, 0, 0.3, 20000, -1, 0},
        {"0 Ma", 0.3, 0, 0.07, 20000, 0, 1, 0, 0.3, 20000, -1, 0},
        {"negative age", 0.3, -7, 0.07, 20000, 0, 1, 0, 0.3, 20000, -1, 0},
        // Crustal thickness held to 6570..75000.
        {"thin crust", 0.1, 3.5, 0.07, 4000, 0, 1, 0, 0.1, 6570, -1, 0},
        {"thick crust", 0.1, 3.5, 0.07, 90000, 0, 1, 0, 0.1, 75000, -1, 0},
        // Mantle lithosphere from the table, 1000 x km less the crust.
        {"age of row 150", 0.1, row150, 0.07, 7000, 0, 1, 0, 0.1, 7000, 108592 - 7000, 0.01},
        {"young: row 1", 0.1, 0.03, 0.07, 7000, 0, 1, 0, 0.1, 7000, 45523 - 7000, 0.01},
        {"zero age: row 1", 0.1, 0, 0.07, 7000, 0, 1, 0, 0.1, 7000, 45523 - 7000, 0.01},
        // ... or from the mantle grid where the age is unknown.
        {"travel-time 1.636 s", 0.1, 200, 0.07, 7000, 1.636, 1, 0, 0.1, 7000, 0, 1e-6},
        {"travel-time 2 s", 0.1, 200, 0.07, 7000, 2.0, 1, 0, 0.1, 7000, 0, 0},
        {"travel-time 0 s", 0.1, 200, 0.07, 7000, 0.0, 1, 0, 0.1, 7000, 93079, 1},
        {"travel-time -10 s: zLMax", 0.1, 200, 0.07, 7000, -10.0, 1, 0, 0.1, 7000, 400000 - 7000, 0},
        {"boundary depth", 0.1, 250, 0.07, 7000, 100000, 2, -4000, 0.1, 7000, 89000, 1e-6},
        {"boundary above the Moho", 0.1, 250, 0.07, 7000, 5000, 2, -4000, 0.1, 7000, 0, 0},
    };
    for (const Choice& c : cases) {
        SCOPED_TRACE(c.what);
        Datasets d;
        // Each dataset has one value over the whole globe, so the position (10, 10) passed below
        // has no influence and the case's numbers alone decide the result.
        d.elevation = constantGrid(c.elevation);
        d.heatFlow = constantGrid(c.hfGrid);
        d.age = constantGrid(c.age);
        d.crust = constantGrid(c.crust);
        d.mantle = constantGrid(c.mantleValue);
        d.connect(c.kind, 1600);
        test::TestIo t;
        const ColumnResult r = chooseColumn(t.io, d.in, 10, 10, c.q0);
        EXPECT_EQ(r.ELEV, c.elevation);
        EXPECT_NEAR(r.dQdTdA, c.q, c.tolerance);
        EXPECT_EQ(r.zMNode, c.zM);
        if (c.tL >= 0) {
            EXPECT_NEAR(r.tLNode, c.tL, c.tolerance);
        }
    }
}

// Which samples take part in the outside-grid warning.
TEST(ChooseColumn, OutsideWarningFoldsTheSampledGridsOnly) {
    // 's': a grid over lon 0..10, lat 10..0 (a node at lon -6 is 0.6 cells
    // west of it); 'f': one over lon -2..0 in half degrees (8 cells west);
    // 'g': the whole globe.
    struct {
        const char* what;
        double q0;
        const char *elevationGrid, *heatGrid, *crustGrid, *mantleGrid;
        double lon;
        // Null stands for the far-outside message spelled out below, and an empty string for no
        // message at all.
        const char* log;
    } cases[] = {
        {"slightly outside the elevation grid, far outside the crust grid", 0.1, "s", "g", "f", "g", -6,
         nullptr},
        {"outside only the mantle grid", 0.1, "g", "g", "g", "s", -25, ""},
        {"outside the heat-flow grid, heat-flow kept: not sampled", 0.1, "g", "s", "g", "g", -5, ""},
        {"outside the heat-flow grid, heat-flow replaced", 0.3, "g", "s", "g", "g", -5,
         "           WARNING: (  -5.000E,   5.000 N) IS SLIGHTLY OUTSIDE DATA GRID(S).\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Datasets d;
        auto pick = [&](const char* k, double v) {
            if (*k == 's') return makeGrid(0, 10, 2, 10, 10, 2, {v, v, v, v});
            // Five columns at -2, -1.5, -1, -0.5 and 0 by two rows, hence ten values. Latitude 5
            // lies inside all the grids used here, so only the longitude can put a node outside.
            if (*k == 'f') return makeGrid(-2, 0.5, 5, 10, 10, 2, std::vector<double>(10, v));
            return constantGrid(v);
        };
        d.elevation = pick(c.elevationGrid, -3000);
        d.heatFlow = pick(c.heatGrid, 0.07);
        // At 250 the age counts as unknown, so the mantle grid is sampled in each case, and the
        // heat-flow grid too when q0 is 0.3. The case outside only the mantle grid therefore shows
        // that this grid, though sampled and 2.5 cells away, adds no warning.
        d.age = constantGrid(250);
        d.crust = pick(c.crustGrid, 20000);
        d.mantle = pick(c.mantleGrid, 100000);
        d.connect(2, 1600);
        test::TestIo t;
        const std::string log = t.output(13, "log.txt");
        chooseColumn(t.io, d.in, c.lon, 5, c.q0);
        closeAll(t.io);
        if (c.log) {
            EXPECT_EQ(test::readFile(log), c.log);
        } else {
            // The position is written into this text, so a case with a null log must use longitude
            // -6. In that case one grid is slightly and another far outside, and the single
            // message reports the worse of the two.
            EXPECT_EQ(test::readFile(log),
                      "           WARNING: (  -6.000E,   5.000N) IS FAR OUTSIDE DATA GRID(S).\n"
                      "               Necessary data will be extrapolated outside grid edge(s).\n");
        }
    }
}

// A grid whose values are all missing: it gives no data wherever it is sampled.
DataGrid missingGrid() {
    // NaN marks a missing value here; with all four corners missing, no position can be
    // interpolated from valid neighbours.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return makeGrid(-180, 360, 2, 90, 180, 2, {nan, nan, nan, nan}, 11, "gaps.nc");
}

// Which dataset's missing values stop the node: only one that the node samples.
TEST(ChooseColumn, MissingValuesMatterOnlyInTheDatasetsANodeSamples) {
    struct {
        const char* what;
        const char* missing;   // the dataset without values
        double q0, age;
        // A stop shows as noDataIn pointing at the dataset at fault; chooseColumn still returns,
        // so the test can look at it.
        bool stops;
    } cases[] = {
        {"elevation", "elevation", 0.1, 50, true},
        {"crust", "crust", 0.1, 50, true},
        {"heat-flow, node heat-flow kept", "heatflow", 0.1, 50, false},
        {"heat-flow, node heat-flow replaced", "heatflow", 0.3, 50, true},
        {"mantle, age known", "mantle", 0.1, 50, false},
        {"mantle, age unknown", "mantle", 0.1, 250, true},
        {"ages: unknown, never a stop", "age", 0.3, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Datasets d;
        const std::string m = c.missing;
        d.elevation = m == "elevation" ? missingGrid() : constantGrid(-3000);
        d.heatFlow = m == "heatflow" ? missingGrid() : constantGrid(0.07);
        // When the ages are the missing dataset, the case's own age is not used.
        d.age = m == "age" ? missingGrid() : constantGrid(c.age);
        d.crust = m == "crust" ? missingGrid() : constantGrid(7000);
        d.mantle = m == "mantle" ? missingGrid() : constantGrid(100000);
        d.connect(2, 1600);
        test::TestIo t;
        const ColumnResult r = chooseColumn(t.io, d.in, 10, 10, c.q0);
        // The comparison is by address, so it must name the grid inside this d, not merely one
        // with equal contents. The last branch stands for the mantle; a new stopping case for
        // another dataset needs its own branch.
        const DataGrid* want = !c.stops ? nullptr
                               : m == "elevation" ? &d.elevation
                               : m == "heatflow"  ? &d.heatFlow
                               : m == "crust"     ? &d.crust
                                                  : &d.mantle;
        EXPECT_EQ(r.noDataIn, want);
        if (m == "age") {
            EXPECT_EQ(r.dQdTdA, 0.07);   // the unknown-age path: the heat-flow dataset's value
        }
    }
}

} // namespace
} // namespace lf
