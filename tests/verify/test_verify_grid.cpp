/*
 * Runs the whole of verifyGridTopology on generated grids and judges it by whether it stopped,
 * what it recorded and where the nodes ended up. Valid grids must pass without a record, and small
 * gaps at faults must be closed before the perimeter is walked. Grids spoiled for two steps at
 * once pin the order: orphans, node groups, distortion, perimeter, and last the dips, which
 * caution without stopping.
 */
#include <gtest/gtest.h>

#include "lib/grid_generator.h"
#include "verify/verify_grid.h"
#include "verify/verify_support.h"

namespace lf::test {
namespace {

using tools::PatchOptions;

// Takes the grid by non-const reference because merging moves nodes in place; a test that compares
// positions needs its own copy from before.
StepOutput verify(FiniteElementGrid& g) {
    return runStep([&](Units& io) { verifyGridTopology({io, 6}, g, earthRadius, wedge); });
}

PatchOptions faulted(double gap = 0, int lines = 2) {
    PatchOptions o;
    o.columns = 12;
    o.rows = 6;
    o.faultLines = lines;
    o.gap = gap;
    return o;
}

TEST(VerifyGrid, ValidGridsPassSilently) {
    tools::ShellOptions shell;
    shell.numbering.fakeNodes = 40;
    PatchOptions acrossDateLine = faulted();
    // Twelve columns from 175 to 186 lie one degree apart, so the patch straddles 180, and the
    // columns past it are held as negative longitudes.
    acrossDateLine.lonMin = 175, acrossDateLine.lonMax = 186, acrossDateLine.wrapLongitudes = true;
    acrossDateLine.numbering.fakeNodes = 2 * 6;
    const tools::GeneratedGrid grids[] = {
        tools::makeGlobalShell(shell),
        tools::makeRegionalPatch(PatchOptions{}),
        tools::makeRegionalPatch(faulted()),
        tools::makeRegionalPatch(acrossDateLine),
        tools::makeRegionalPatch(tools::nearCapacityPatch()),
    };
    for (const auto& generated : grids) {
        FiniteElementGrid g = generated.grid;
        const StepOutput out = verify(g);
        EXPECT_FALSE(out.stopped) << g.title;
        EXPECT_TRUE(out.records.empty()) << g.title;
        EXPECT_EQ(g.theta, generated.grid.theta) << "nothing to merge in " << g.title;
    }
}

TEST(VerifyGrid, MergingClosesGapsBeforeThePerimeterIsWalked) {
    // East copies 0.0001 degree (1.7e-6 radians) east: too far for the walk's
    // jump, but each fault end merges its pair to their mean first.
    FiniteElementGrid g = tools::makeRegionalPatch(faulted(0.0001)).grid;
    const FiniteElementGrid before = g;
    const StepOutput out = verify(g);
    EXPECT_FALSE(out.stopped);
    EXPECT_TRUE(out.records.empty());
    for (int f = 1; f <= g.nFl; ++f) {
        const auto& n = g.faultNodes[f];
        // Corners n[0] and n[3] face each other across the fault. The comparison is exact, and
        // with a gap of 0.0001 degree each side moves by 0.00005.
        EXPECT_EQ(g.phi[n[0]], g.phi[n[3]]);
        EXPECT_EQ(g.phi[n[0]], (before.phi[n[0]] + before.phi[n[3]]) / 2);
        // The gap runs only east, so both sides share a colatitude and averaging leaves it
        // unchanged.
        EXPECT_EQ(g.theta[n[1]], before.theta[n[1]]);
    }
}

TEST(VerifyGrid, FirstFailingStepIsTheOnlyOneReported) {
    struct Case {
        const char* name;
        void (*spoil)(FiniteElementGrid&);
        const char* firstRecord;
    };
    // Each spoils a faulted patch (with a gap, so its ends gather) in ways
    // that several steps would report; only the earliest step speaks.
    const Case cases[] = {
        {"orphan before an overfull group",
         [](FiniteElementGrid& g) {
             // Ten more nodes on fault 1's first end, one of them in no element.
             const int a = g.faultNodes[1][0];
             for (int k = 0; k < 10; ++k) {
                 g.theta.push_back(g.theta[a]);
                 g.phi.push_back(g.phi[a] + 1e-9 * k);
                 ++g.numNod, ++g.nRealN;
                 // A triangle with the same node at all three corners still counts that node as
                 // used, so only the one added at k = 0 is an orphan, though all ten crowd the
                 // fault end.
                 if (k > 0) g.elementNodes.push_back({g.numNod, g.numNod, g.numNod}), ++g.numEl;
             }
         },
         " BAD GRID TOPOLOGY: FOLLOWING REAL NODES DO NOT"},
        {"overfull group before distortion",
         [](FiniteElementGrid& g) {
             const int a = g.faultNodes[1][0];
             for (int k = 0; k < 10; ++k) {
                 g.theta.push_back(g.theta[a]);
                 g.phi.push_back(g.phi[a] + 1e-9 * k);
                 ++g.numNod, ++g.nRealN;
                 g.elementNodes.push_back({g.numNod, g.numNod, g.numNod}), ++g.numEl;
             }
         },
         " "},
        {"distortion before the perimeter",
         [](FiniteElementGrid& g) {
             // Swapping two corners reverses the winding of element 3, which makes its area
             // negative.
             std::swap(g.elementNodes[3][1], g.elementNodes[3][2]);
             g.elementNodes.erase(g.elementNodes.begin() + 30, g.elementNodes.begin() + 32);   // a hole
             g.numEl -= 2;
         },
         " "},
        {"perimeter before the dips",
         [](FiniteElementGrid& g) {
             g.elementNodes.erase(g.elementNodes.begin() + 30, g.elementNodes.begin() + 32);
             g.numEl -= 2;
             g.faultDips[1] = {80 * degToRad, 60 * degToRad};
         },
         " "},
    };
    // Three of the cases open with the same blank record, so the second record tells which step
    // spoke; the null entry skips that check for the orphan case, whose first record is enough.
    const char* second[] = {nullptr, " INCREASE VALUE OF PARAMETER mxStar.",
                            " EXCESSIVELY DISTORTED ELEMENT LEADS TO NEGATIVE AREA AT POINT 1 IN ELEMENT     3",
                            " ERROR IN GRID, reported by -Square-:"};
    int i = 0;
    for (const Case& c : cases) {
        FiniteElementGrid g = tools::makeRegionalPatch(faulted(0.001)).grid;
        c.spoil(g);
        const StepOutput out = verify(g);
        EXPECT_TRUE(out.stopped) << c.name;
        ASSERT_GE(out.records.size(), 2u) << c.name;
        EXPECT_EQ(out.records[0], c.firstRecord) << c.name;
        if (second[i]) {
            EXPECT_EQ(out.records[1], second[i]) << c.name;
        }
        for (const auto& r : out.records) EXPECT_EQ(r.find("CAUTION"), std::string::npos) << c.name;
        ++i;
    }
}

TEST(VerifyGrid, DipCautionsComeLastAndDoNotStop) {
    FiniteElementGrid g = tools::makeRegionalPatch(faulted()).grid;
    g.faultDips[2] = {80 * degToRad, 60 * degToRad};
    g.faultDips[7] = {60 * degToRad, 120 * degToRad};
    const StepOutput out = verify(g);
    EXPECT_FALSE(out.stopped);
    // The cautions take 10 and 12 records in order of fault element, so the line naming the
    // element, fourth in each, falls at 3 and at 10 + 3 = 13.
    ASSERT_EQ(out.records.size(), 10u + 12u);   // a mixed-mode and a free-slipping caution
    EXPECT_EQ(out.records[3], " FAULT ELEMENT      2 HAS DIPS OF ");
    EXPECT_EQ(out.records[13], " FAULT ELEMENT      7 HAS DIPS OF ");
}

} // namespace
} // namespace lf::test
