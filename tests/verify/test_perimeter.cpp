#include <gtest/gtest.h>

#include "lib/grid_generator.h"
#include "verify/perimeter.h"
#include "verify/verify_support.h"

namespace lf::test {
namespace {

using tools::PatchOptions;

StepOutput square(const FiniteElementGrid& g) {
    return runStep([&](Units& io) { Square({io, 6}, g); });
}

FiniteElementGrid patch(int columns, int rows, double lonMin = 0, double latMin = 0) {
    PatchOptions o;
    o.columns = columns;
    o.rows = rows;
    o.lonMin = lonMin;
    o.lonMax = lonMin + columns - 1;
    o.latMin = latMin;
    o.latMax = latMin + rows - 1;
    return tools::makeRegionalPatch(o).grid;
}

// Appends grid b's nodes and elements to a.
void append(FiniteElementGrid& a, const FiniteElementGrid& b) {
    const int offset = a.numNod;
    for (int i = 1; i <= b.numNod; ++i) {
        a.theta.push_back(b.theta[i]);
        a.phi.push_back(b.phi[i]);
    }
    a.numNod = a.nRealN = offset + b.numNod;
    for (int e = 1; e <= b.numEl; ++e) {
        auto n = b.elementNodes[e];
        for (int& v : n) v += offset;
        a.elementNodes.push_back(n);
        a.elementLR.push_back(0);
    }
    a.numEl += b.numEl;
}

void removeElements(FiniteElementGrid& g, std::vector<int> numbers) {
    std::sort(numbers.rbegin(), numbers.rend());
    for (int e : numbers) {
        g.elementNodes.erase(g.elementNodes.begin() + e);
        g.elementLR.erase(g.elementLR.begin() + e);
    }
    g.numEl -= static_cast<int>(numbers.size());
}

std::vector<std::string> notSimplyConnected(const std::string& loop, const std::string& all) {
    return {" ",
            " ERROR IN GRID, reported by -Square-:",
            " BOUNDARY IS NOT SIMPLY-CONNECTED.",
            " Closed loop of " + loop + " nodes does not",
            "   include all " + all + " boundary nodes.",
            " Run command PerimeterTest in -Meshpad-",
            "   for a map of the bad nodes.",
            " "};
}

TEST(Perimeter, CompleteShellHasNoPerimeterAndPasses) {
    const auto shell = tools::makeGlobalShell({});
    const StepOutput out = square(shell.grid);
    EXPECT_FALSE(out.stopped);
    EXPECT_TRUE(out.records.empty());
}

TEST(Perimeter, SingleLoopPassesWhateverItsShape) {
    FiniteElementGrid rectangle = patch(6, 4);
    FiniteElementGrid notched = patch(6, 4);
    // Remove the cells of the north-east corner and one from the middle of
    // the south edge: the loop bends in and out.
    removeElements(notched, {9, 10, 19, 20, 29, 30, 5, 6});
    for (const FiniteElementGrid* g : {&rectangle, &notched}) {
        const StepOutput out = square(*g);
        EXPECT_FALSE(out.stopped);
        EXPECT_TRUE(out.records.empty());
    }
}

TEST(Perimeter, TwoRegionsAreNotSimplyConnected) {
    FiniteElementGrid g = patch(3, 3);        // 8 perimeter nodes, node 1 among them
    append(g, patch(4, 3, 20, 20));           // 10 more
    const StepOutput out = square(g);
    EXPECT_TRUE(out.stopped);
    EXPECT_TRUE(pausedForEnter(out));
    EXPECT_EQ(out.records, notSimplyConnected("     8", "    18"));
}

TEST(Perimeter, HoleIsNotSimplyConnected) {
    FiniteElementGrid g = patch(4, 4);
    removeElements(g, {9, 10});               // the middle cell: an inner loop of 4 nodes
    const StepOutput out = square(g);
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(out.records, notSimplyConnected("    12", "    16"));
}

// A patch of 5 x 3 nodes cut by one fault line along column 3, whose east
// copies lie `gap` degrees east of the west side.
FiniteElementGrid faultedPatch(double gap) {
    PatchOptions o;
    o.columns = 5;
    o.rows = 3;
    o.lonMin = 0;
    o.lonMax = 4;
    o.latMin = 0;
    o.latMax = 2;
    o.faultLines = 1;
    o.gap = gap;
    return tools::makeRegionalPatch(o).grid;
}

TEST(Perimeter, WalkJumpsBetweenNodesWithinTheToleranceWhereAFaultMeetsThePerimeter) {
    // 0.00005 degree is 8.7e-7 radians, within the tolerance of 1e-6.
    for (double gap : {0.0, 0.00005}) {
        const StepOutput out = square(faultedPatch(gap));
        EXPECT_FALSE(out.stopped) << gap;
        EXPECT_TRUE(out.records.empty()) << gap;
    }
}

TEST(Perimeter, WalkStopsWhereNoSideOrNodeAtTheSamePositionLeadsOn) {
    // 0.00006 degree is 1.05e-6 radians: the walk east along the south edge
    // reaches the fault's west node 3 and cannot cross to its copy.
    const StepOutput out = square(faultedPatch(0.00006));
    EXPECT_TRUE(out.stopped);
    EXPECT_TRUE(pausedForEnter(out));
    EXPECT_EQ(out.records, (std::vector<std::string>{
                               " BAD GRID TOPOLOGY: WHILE TRACING PERIMETER,",
                               " COULD NOT FIND ANY WAY TO CONTINUE FROM NODE      3",
                               " EITHER THROUGH SHARED BOUNDARY ELEMENTS, OR",
                               " THROUGH OTHER BOUNDARY NODES SHARING THE SAME POSITION.",
                           }));
}

TEST(Perimeter, FaultWithContinuumOnOneSideContributesItsOtherSide) {
    // One cell (nodes 1-4) with a fault element along its east edge 2-3;
    // nodes 5 and 6 are the fault's far copies of 2 and 3, with nothing
    // beyond them. Either long side of the fault may face the cell. A
    // separate triangle makes the walk report the loop it closed: the cell's
    // 4 corners and the fault's 2 exposed nodes, of 9 perimeter nodes.
    for (bool nearSideOnCell : {false, true}) {
        HandGrid h;
        const int sw = h.node(0, 0), se = h.node(1, 0), ne = h.node(1, 1), nw = h.node(0, 1);
        const int se2 = h.node(1, 0), ne2 = h.node(1, 1);
        h.element(sw, se, ne);
        h.element(sw, ne, nw);
        if (nearSideOnCell)
            h.fault(ne, se, se2, ne2);   // near side n1-n2 = ne -> se against the cell; n3-n4 faces out
        else
            h.fault(se2, ne2, ne, se);   // far side n3-n4 = ne -> se against the cell; n1-n2 faces out
        h.element(h.node(10, 10), h.node(11, 10), h.node(10, 11));
        const StepOutput out = square(h.g);
        EXPECT_EQ(out.records, notSimplyConnected("     6", "     9")) << nearSideOnCell;
    }
}

TEST(Perimeter, SixThousandPerimeterNodesPassAndOneMoreStopsBeforeTheWalk) {
    // Two rows of 3000 nodes: every node is on the perimeter.
    PatchOptions o;
    o.columns = 3000;
    o.rows = 2;
    o.lonMin = -150;
    o.lonMax = 149.9;
    o.latMin = 0;
    o.latMax = 0.1;
    FiniteElementGrid g = tools::makeRegionalPatch(o).grid;
    StepOutput out = square(g);
    EXPECT_FALSE(out.stopped);
    EXPECT_TRUE(out.records.empty());

    // A triangle hung below the first cell adds one perimeter node.
    HandGrid extra;
    extra.node(-149.95, -0.1);
    g.theta.push_back(extra.g.theta[1]);
    g.phi.push_back(extra.g.phi[1]);
    g.numNod = g.nRealN = g.numNod + 1;
    g.elementNodes.push_back({g.numNod, 2, 1});
    g.elementLR.push_back(0);
    ++g.numEl;
    out = square(g);
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(out.records, (std::vector<std::string>{" ", " Increase array-size mxBn to at least   6001",
                                                     " (by adjusting formula) and recompile."}));
}

} // namespace
} // namespace lf::test
