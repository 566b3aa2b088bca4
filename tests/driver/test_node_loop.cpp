/*
 * Runs the node loop on grids of one to four nodes and compares its log, its console text, its
 * tally and the values it stores with expected ones. The path is the same in each loop test:
 * gridOf places the nodes, the nodal fields are sized to match and given heat-flows, the output
 * units are opened, runNodeLoop fills the fields, and the units are closed before the log is read
 * back. LoopFixture owns the datasets and parameters that the loop reads. Node arrays count from
 * 1, so slot 0 is only filler.
 */
#include "driver/node_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "column/grid_builder.h"
#include "common/capacities.h"
#include "common/limits.h"
#include "lib/node_loop_parameters.h"
#include "support/test_io.h"

namespace lf {
namespace {

using test::constantGrid;
using test::makeGrid;

// Takes (phi, theta) pairs in radians, where theta is measured from the north pole: 60 degrees of
// theta is logged as latitude 30. The pair at index k becomes node k + 1.
FiniteElementGrid gridOf(const std::vector<std::pair<double, double>>& phiTheta) {
    FiniteElementGrid g;
    g.numNod = g.nRealN = static_cast<int>(phiTheta.size());
    // One element more than there are nodes, because the last node's index equals the node count.
    g.phi.assign(phiTheta.size() + 1, 0.0);
    g.theta.assign(phiTheta.size() + 1, 0.0);
    for (std::size_t k = 0; k < phiTheta.size(); ++k) {
        g.phi[k + 1] = phiTheta[k].first;
        g.theta[k + 1] = phiTheta[k].second;
    }
    return g;
}

TEST(ClampNodeHeatFlow, ZeroStaysAndEveryValueIsHeldBelowHfMax) {
    const double given[] = {0.45, 0.300, 0.0, 0.065, -0.02, 1e30};
    // Values above hfMax come down to 0.300 and the negative one goes up to 0. The two limits
    // themselves and 0.065 pass through unchanged, and the comparison below is exact.
    const double bounded[] = {0.300, 0.300, 0.0, 0.065, 0.0, 0.300};
    FiniteElementGrid grid = gridOf(std::vector<std::pair<double, double>>(6, {0.0, 1.0}));
    NodalFields nodal;
    nodal.resize(6);
    for (int k = 1; k <= 6; ++k) {
        nodal.dQdTdA[k] = given[k - 1];
        nodal.ELEV[k] = 1000.0 * k;
    }
    clampNodeHeatFlow(grid, nodal);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(nodal.dQdTdA[k], bounded[k - 1]) << given[k - 1];
}

// Constant datasets (seafloor of unknown age, 3.5 km deep, a crust of 4 km, the
// boundary at 100 km) except the elevations, which stop at 60 N.
struct LoopFixture {
    // Two rows of latitude, 60 and 60 - 120 = -60, and two columns, -180 and 180. The cell is
    // therefore 120 degrees high, which matters when a node beyond the edge is judged slightly or
    // far outside.
    DataGrid elevation = makeGrid(-180, 360, 2, 60, 120, 2, {-3500, -3500, -3500, -3500});
    DataGrid heatFlow = constantGrid(0.07), age = constantGrid(250), crust = constantGrid(4000),
             mantle = constantGrid(100000);
    ParameterSet p = tools::nodeLoopParameters();
    // Holds the addresses of the members above and builds the rise column from p, so it must stay
    // declared after them. A copied fixture would still point into the original. Units 13 and 6
    // are the ones the tests open as log and console.
    ColumnInputs in{&elevation, &heatFlow, &age, &crust, &mantle, MantleKind::BoundaryDepth, &p, 1599.0, 13, 6, buildRiseColumn(p)};
};

// Only a heat-flow at hfMax is replaced from the dataset. Node 1 keeps its 0.065, while nodes 2
// and 3 enter at 0.3 and take 0.07. Both texts are compared whole, so column widths and line order
// count as well.
TEST(RunNodeLoop, LogTableConsoleCounterAndStoredValues) {
    LoopFixture f;
    // Node 2 lies 1.35 degrees north of the elevations and east of the
    // antimeridian by a negative phi; node 3 beyond 180 degrees east.
    FiniteElementGrid grid = gridOf({{10 * degToRad, 60 * degToRad}, {-0.5, 0.5}, {200 * degToRad, 1.0}});
    NodalFields nodal;
    nodal.resize(3);
    nodal.dQdTdA = {0, 0.065, 0.3, 0.45};
    clampNodeHeatFlow(grid, nodal);   // 0.45 enters as 0.3, and so is replaced too

    test::TestIo t;
    const std::string log = t.output(13, "log.txt");
    const std::string console = t.output(6, "unit6.txt");
    runNodeLoop(t.io, grid, nodal, f.in);
    // The units are closed first so that both files are complete when they are read.
    closeAll(t.io);

    // The warning for node 2 comes before its row. Node 3, at 200 degrees east, draws none,
    // although the datasets end at 180.
    EXPECT_EQ(test::readFile(log),
              "  NODE LONGITUDE  LATITUDE      ELEV    dQdTdA    zMNode    tLNode chemical_Delta_rho cooling_curvature\n"
              "        1   10.0000   30.0000 -3.50E+03  6.50E-02  6.57E+03  8.99E+04          -5.00E+01          1.03E-07\n"
              "           WARNING: ( -28.648E,  61.352 N) IS SLIGHTLY OUTSIDE DATA GRID(S).\n"
              "        2  -28.6479   61.3521 -3.50E+03  7.00E-02  6.57E+03  8.99E+04          -5.00E+01          1.36E-07\n"
              "        3  200.0000   32.7042 -3.50E+03  7.00E-02  6.57E+03  8.99E+04          -5.00E+01          1.36E-07\n");
    EXPECT_EQ(test::readFile(console),
              " \n"
              " Computing layer thicknesses and geotherms at all nodes...\n"
              "        0 nodes completed...\n"
              "+       1 nodes completed...\n"
              "+       2 nodes completed...\n"
              "+       3 nodes completed...\n"
              " \n"
              " \n"
              " CHECK THE LOG FILE CAREFULLY FOR PROBLEMS!\n");

    // Stored as computed; the 4 km crust is held at 6570 m.
    EXPECT_EQ(nodal.ELEV[2], -3500);
    EXPECT_EQ(nodal.dQdTdA[1], 0.065);
    // This value comes out of the dataset lookup, where rounding is possible, whereas node 1 above
    // was left untouched and is compared exactly.
    EXPECT_DOUBLE_EQ(nodal.dQdTdA[3], 0.07);
    EXPECT_EQ(nodal.zMNode[3], 6570);
    // The 3500 m of water and the 6570 m crust come off the boundary depth: 100000 - 3500 - 6570 =
    // 89930 m, logged as 8.99E+04.
    EXPECT_NEAR(nodal.tLNode[1], 100000 - 3500 - 6570, 1e-6);
    EXPECT_EQ(nodal.chemical_Delta_rho[2], -50);
    EXPECT_NEAR(nodal.cooling_curvature[1], 1.0274e-7, 1e-11);
}

TEST(RunNodeLoop, OneNodeCountsFromZeroToOne) {
    LoopFixture f;
    FiniteElementGrid grid = gridOf({{0.1, 1.2}});
    NodalFields nodal;
    nodal.resize(1);
    nodal.dQdTdA[1] = 0.065;
    test::TestIo t;
    const std::string log = t.output(13, "log.txt");
    runNodeLoop(t.io, grid, nodal, f.in);
    closeAll(t.io);
    // No file is opened for unit 6 here, so the counter is looked for in the captured screen text.
    const std::string screen = t.screen();
    EXPECT_NE(screen.find("       0 nodes completed..."), std::string::npos);
    EXPECT_NE(screen.find("       1 nodes completed..."), std::string::npos);
    EXPECT_EQ(screen.find("       2 nodes completed..."), std::string::npos);
    const std::string text = test::readFile(log);
    // The heading and one row; a warning would add a third line end.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

// Checks the tally twice, against phrases in the log and against limits recounted from the stored
// fields. The literal counts then keep the test from passing when both sides are wrong in the same
// way.
TEST(RunNodeLoop, TheTallyCountsTheLogsWarningsAndTheNodesAtEachLimit) {
    LoopFixture f;
    // Columns at 180 W, 60 W, 60 E and 180 E: a crust below, within and above
    // its limits, and a heat-flow above hfMax in the first.
    f.crust = makeGrid(-180, 120, 4, 90, 180, 2, {4000, 30000, 90000, 30000, 4000, 30000, 90000, 30000});
    // Four columns from west to east, the northern row first and then the same values for the
    // southern one, so a value depends on longitude alone.
    f.heatFlow = makeGrid(-180, 120, 4, 90, 180, 2, {0.5, 0.07, 0.07, 0.07, 0.5, 0.07, 0.07, 0.07});
    f.in.datasets[DatasetRole::CrustalThickness] = &f.crust;
    f.in.datasets[DatasetRole::HeatFlow] = &f.heatFlow;
    // Node 1: replaced heat-flow from 0.5, held at hfMax, crust at zMMin.
    // Node 2: heat-flow 0 kept (at the lower bound), 1.35 degrees north of the elevations.
    // Node 3: crust at zMMax. Node 4: 20 degrees north of the elevations, a
    // sixth of their cell: slightly outside too.
    FiniteElementGrid grid = gridOf({{-180 * degToRad, 60 * degToRad},
                                     {-60 * degToRad, 0.5},
                                     {60 * degToRad, 60 * degToRad},
                                     {60 * degToRad, 10 * degToRad}});
    NodalFields nodal;
    nodal.resize(4);
    nodal.dQdTdA = {0, 0.3, 0.0, 0.065, 0.065};
    test::TestIo t;
    const std::string log = t.output(13, "log.txt");
    NodeTally tally;
    runNodeLoop(t.io, grid, nodal, f.in, tally);
    closeAll(t.io);
    const std::string text = test::readFile(log);
    auto count = [&](const char* what) {
        int n = 0;
        for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(tally.nodes, 4);
    EXPECT_EQ(tally.of(&ColumnFlags::outsideSlightly), count("SLIGHTLY OUTSIDE"));
    EXPECT_EQ(tally.of(&ColumnFlags::outsideFar), count("FAR OUTSIDE"));
    EXPECT_EQ(tally.of(&ColumnFlags::notIsostatic), count("NOT ISOSTATIC"));
    EXPECT_EQ(tally.of(&ColumnFlags::noAdiabat), count("DOES NOT CONNECT"));
    EXPECT_EQ(tally.of(&ColumnFlags::outsideSlightly), 2);
    EXPECT_EQ(tally.of(&ColumnFlags::outsideFar), 0);
    // The nodes whose stored values sit at each limit.
    int hfLower = 0, hfUpper = 0, crustLower = 0, crustUpper = 0, chem = 0;
    for (int k = 1; k <= 4; ++k) {
        // Exact equality is meant: a value held at a limit is stored as the limit itself. Each
        // true comparison adds 1.
        hfLower += nodal.dQdTdA[k] == 0.0;
        hfUpper += nodal.dQdTdA[k] == hfMax;
        crustLower += nodal.zMNode[k] == zMMin;
        crustUpper += nodal.zMNode[k] == zMMax;
        chem += std::fabs(nodal.chemical_Delta_rho[k]) == chemMax;
    }
    EXPECT_EQ(tally.of(&ColumnFlags::heatFlowAtLower), hfLower);
    EXPECT_EQ(tally.of(&ColumnFlags::heatFlowAtUpper), hfUpper);
    EXPECT_EQ(tally.of(&ColumnFlags::crustAtLower), crustLower);
    EXPECT_EQ(tally.of(&ColumnFlags::crustAtUpper), crustUpper);
    EXPECT_EQ(tally.of(&ColumnFlags::chemicalAtLimit), chem);
    // With the boundary at 100 km, no column comes near the limit on total thickness.
    EXPECT_EQ(tally.of(&ColumnFlags::lithosphereAtLimit), 0);
    EXPECT_EQ(hfLower, 1);
    EXPECT_EQ(hfUpper, 1);
    EXPECT_EQ(crustLower, 1);
    // Nodes 3 and 4 share the 60 E column, whose 90000 m crust is held at zMMax.
    EXPECT_EQ(crustUpper, 2);
}

} // namespace
} // namespace lf
