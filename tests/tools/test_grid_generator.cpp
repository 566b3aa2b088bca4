/*
 * Checks the functions that build global shells and regional patches, comparing their node,
 * element and fault counts with formulas or fixed numbers and a few coordinates, dips and
 * numbering values directly. A test sets options, calls a generator and examines the returned
 * GeneratedGrid, which pairs a grid with its nodal data. One test also sends its grids through
 * writeGrid and readGrid and compares them with the originals; the last expects
 * std::invalid_argument for options that cannot be built.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/capacities.h"
#include "grid/grid_reader.h"
#include "grid/grid_writer.h"
#include "lib/grid_generator.h"
#include "support/test_io.h"
#include "support/grid_compare.h"

namespace lf::test {
namespace {

using tools::GeneratedGrid;
using tools::PatchOptions;

// Writes the grid with the program's writer and reads it back with its reader.
GeneratedGrid roundTrip(const GeneratedGrid& in) {
    TestIo t("\n");
    const std::string path = t.output(14, "grid.feg");
    writeGrid(t.io, 14, in.grid, in.nodal);
    TestIo r("\n");
    // The reader gets its own TestIo, so only the file carries the grid across: unit 2 finds it
    // through the FORT2 entry.
    r.io.env.fortVars["FORT2"] = path;
    GeneratedGrid out;
    readGrid(r.io, 2, 6, maxDOF, maxEl, maxFEl, maxNod, out.grid, out.nodal);
    return out;
}

void expectSameGrid(const GeneratedGrid& a, const GeneratedGrid& b) {
    // The qualifier is needed: the two-argument function in the unnamed namespace hides the
    // four-argument one from plain lookup.
    test::expectSameGrid(a.grid, a.nodal, b.grid, b.nodal);
}

TEST(GridGenerator, ShellCountsFollowTheFrequency) {
    for (int f : {1, 3, 8}) {
        tools::ShellOptions o;
        o.frequency = f;
        const GeneratedGrid g = tools::makeGlobalShell(o);
        EXPECT_EQ(g.grid.numNod, 10 * f * f + 2);
        EXPECT_EQ(g.grid.numEl, 20 * f * f);
        EXPECT_EQ(g.grid.nFl, 0);
    }
    // The result is the largest frequency whose 10 f² + 2 nodes fit: 8 gives exactly 642, so 641
    // falls back to 7; 44 gives 19362, while 45 would need 20252.
    EXPECT_EQ(tools::shellFrequencyForNodes(642), 8);
    EXPECT_EQ(tools::shellFrequencyForNodes(641), 7);
    EXPECT_EQ(tools::shellFrequencyForNodes(20000), 44);
}

TEST(GridGenerator, FaultedPatchDoublesTheNodesOfEachFaultLine) {
    PatchOptions o;
    o.columns = 9;
    o.rows = 4;
    o.faultLines = 2;
    o.dip = -60;
    o.offset = 1234.5;
    const GeneratedGrid g = tools::makeRegionalPatch(o);
    EXPECT_EQ(g.grid.numNod, 9 * 4 + 2 * 4);
    EXPECT_EQ(g.grid.numEl, 2 * 8 * 3);
    EXPECT_EQ(g.grid.nFl, 2 * 3);
    // Fault element 1: n1, n2 on the west side from north to south, n3 and n4
    // the east copies opposite n2 and n1, all at one longitude.
    const auto& f = g.grid.faultNodes[1];
    EXPECT_EQ(g.grid.theta[f[0]], g.grid.theta[f[3]]);
    EXPECT_EQ(g.grid.theta[f[1]], g.grid.theta[f[2]]);
    EXPECT_LT(g.grid.theta[f[0]], g.grid.theta[f[1]]);
    EXPECT_EQ(g.grid.phi[f[0]], g.grid.phi[f[2]]);
    // The regular 9 by 4 nodes take numbers 1 to 36, so a number above 36 shows that the corner is
    // an added east copy.
    EXPECT_GT(f[2], 9 * 4);
    EXPECT_DOUBLE_EQ(g.grid.faultDips[1][0], 120 * degToRad);
    EXPECT_EQ(g.grid.greatestFaultOffset, 1230.0);   // three significant digits, as a file holds it
}

TEST(GridGenerator, NearCapacityPatchHasTheAdvertisedCounts) {
    const GeneratedGrid g = tools::makeRegionalPatch(tools::nearCapacityPatch());
    EXPECT_EQ(g.grid.numNod, 19999);
    EXPECT_EQ(g.grid.numEl, 22272);
    EXPECT_EQ(g.grid.nFl, 6000);
    EXPECT_LE(g.grid.numNod, maxNod);
    EXPECT_LE(g.grid.numEl, maxEl);
    EXPECT_LE(g.grid.nFl, maxFEl);
}

TEST(GridGenerator, SizingForANodeCountComesClose) {
    for (int faults : {0, 3}) {
        PatchOptions o;
        o.lonMin = 0, o.lonMax = 40, o.latMin = -10, o.latMax = 10;
        o.faultLines = faults;
        // The call changes the options in place, so the window and the fault lines must be set
        // before it; the copies along faults count toward the 5000 too.
        tools::sizePatchForNodes(o, 5000);
        const int nodes = tools::makeRegionalPatch(o).grid.numNod;
        EXPECT_LE(nodes, 5000);
        EXPECT_GT(nodes, 4700);
    }
}

TEST(GridGenerator, WrittenAndReadBackEveryKindIsTheSame) {
    tools::ShellOptions shell;
    shell.frequency = 4;
    shell.numbering.fakeNodes = 12;
    shell.numbering.n1000 = 5000;
    PatchOptions fault;
    fault.faultLines = 3;
    fault.dip = -75.25;
    fault.gap = 0.00003;
    fault.offset = 2.5e4;
    fault.lonMin = 170, fault.lonMax = 190, fault.wrapLongitudes = true;
    // This reads the default row count, so a test that changes rows must do so before this line.
    fault.numbering.fakeNodes = 3 * fault.rows;   // the east copies
    fault.values.heatFlow = 0.3;
    fault.values.title = "a faulted patch across the date line";
    for (const GeneratedGrid& g : {tools::makeGlobalShell(shell), tools::makeRegionalPatch(PatchOptions{}),
                                   tools::makeRegionalPatch(fault)}) {
        SCOPED_TRACE(g.grid.title);
        expectSameGrid(g, roundTrip(g));
    }
}

TEST(GridGenerator, NumberingOfFakeNodes) {
    PatchOptions o;
    o.columns = 40;
    o.rows = 30;   // 1200 nodes
    o.numbering.fakeNodes = 200;
    GeneratedGrid g = tools::makeRegionalPatch(o);
    EXPECT_EQ(g.grid.nRealN, 1000);
    EXPECT_EQ(g.grid.nFakeN, 200);
    // 1000 real nodes still fit an N1000 of 1000; with 100 fake nodes there are 1100 real ones,
    // and the value rises to 10000.
    EXPECT_EQ(g.grid.N1000, 1000);
    o.numbering.fakeNodes = 100;
    EXPECT_EQ(tools::makeRegionalPatch(o).grid.N1000, 10000);
}

TEST(GridGenerator, RejectsOptionsItCannotBuild) {
    PatchOptions o;
    o.columns = 5;
    o.faultLines = 4;
    EXPECT_THROW(tools::makeRegionalPatch(o), std::invalid_argument);
    // Cleared so that the next throw is not the first rejection over again.
    o.faultLines = 0;
    o.latMax = 89.995;
    EXPECT_THROW(tools::makeRegionalPatch(o), std::invalid_argument);
    PatchOptions fake;
    fake.numbering.fakeNodes = 10;
    fake.numbering.n1000 = 100;   // below the 431 real nodes
    EXPECT_THROW(tools::makeRegionalPatch(fake), std::invalid_argument);
}

} // namespace
} // namespace lf::test
