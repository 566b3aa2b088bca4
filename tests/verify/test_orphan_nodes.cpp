/*
 * Runs checkOrphanNodes on tiny hand-built grids: a node must belong to a triangle or a fault
 * element, otherwise it is listed and the run stops.
 */
#include <gtest/gtest.h>

#include "verify/orphan_nodes.h"
#include "verify/verify_support.h"

namespace lf::test {
namespace {

TEST(OrphanNodes, ListsEveryUnusedNodeByIndexAndStops) {
    HandGrid h;
    const int a = h.node(0, 0), b = h.node(1, 0), c = h.node(0, 1);
    h.node(5, 5);                       // 4: orphan
    const int d = h.node(1, 1);
    h.node(6, 6);                       // 6: orphan, a fake node
    // Five real nodes and one fake make up the six, and the fake one is still expected under its
    // plain index 6, not shifted by N1000, below the REAL NODES heading.
    h.g.nRealN = 5;
    h.g.nFakeN = 1;
    h.g.N1000 = 1000;
    h.element(a, b, c);
    h.element(b, d, c);
    const StepOutput out = runStep([&](Units& io) { checkOrphanNodes({io, 6}, h.g); });
    EXPECT_TRUE(out.stopped);
    EXPECT_TRUE(pausedForEnter(out));
    const std::vector<std::string> expected{
        " BAD GRID TOPOLOGY: FOLLOWING REAL NODES DO NOT",
        " BELONG TO ANY TRIANGULAR CONTINUUM ELEMENT",
        " OR FAULT ELEMENT:",
        std::string(44, ' ') + "     4",
        std::string(44, ' ') + "     6",
    };
    EXPECT_EQ(out.records, expected);
}

TEST(OrphanNodes, NodesOfFaultElementsOnlyPass) {
    HandGrid h;
    const int a = h.node(0, 0), b = h.node(1, 0), c = h.node(0, 1);
    // No triangle uses these four, so only the fault element keeps them from being listed.
    const int p = h.node(3, 0), q = h.node(3, 1), r = h.node(3.001, 0), s = h.node(3.001, 1);
    h.element(a, b, c);
    h.fault(q, p, r, s);
    const StepOutput out = runStep([&](Units& io) { checkOrphanNodes({io, 6}, h.g); });
    EXPECT_FALSE(out.stopped);
    EXPECT_TRUE(out.records.empty());
}

} // namespace
} // namespace lf::test
