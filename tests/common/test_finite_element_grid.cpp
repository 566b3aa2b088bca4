#include "common/finite_element_grid.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace lf {
namespace {

// Node numbers and indices go both ways, and a fake node's number is taken in
// 64 bits: a numbering base near the top of the integers gives numbers past
// INT_MAX, never wrapped ones (the grid writer, the map and the messages all
// take this one rule).
TEST(FiniteElementGrid, NodeNumbersAndIndicesAgreeAndNeverWrap) {
    FiniteElementGrid g;
    g.nRealN = 3;
    g.nFakeN = 2;
    g.numNod = 5;
    g.N1000 = 1000;
    const struct {
        int index;
        std::int64_t number;
    } cases[] = {{1, 1}, {3, 3}, {4, 1001}, {5, 1002}};
    for (const auto& c : cases) {
        EXPECT_EQ(nodeNumberOf(g, c.index), c.number) << c.index;
        EXPECT_EQ(nodeIndexOf(g, static_cast<int>(c.number)), c.index) << c.number;
    }
    g.N1000 = INT_MAX - 1;
    EXPECT_EQ(nodeNumberOf(g, 5), std::int64_t{INT_MAX} + 1);
}

// Degrees from the held radians: east longitude as held (not wrapped), and
// latitude from the colatitude.
TEST(FiniteElementGrid, PositionsInDegrees) {
    FiniteElementGrid g;
    g.numNod = 2;
    g.theta = {0.0, 0.0, 3.14159265358979323846 / 2 + 0.5 / radToDeg};
    g.phi = {0.0, 7.0 / radToDeg, -200.0 / radToDeg};
    EXPECT_DOUBLE_EQ(lonDeg(g, 1), 7.0);
    EXPECT_DOUBLE_EQ(latDeg(g, 1), 90.0);
    EXPECT_DOUBLE_EQ(lonDeg(g, 2), -200.0);
    EXPECT_NEAR(latDeg(g, 2), -0.5, 1e-12);
}

} // namespace
} // namespace lf
