#include <gtest/gtest.h>

#include <cmath>

#include "verify/angular_distance.h"
#include "verify/coincident_nodes.h"
#include "verify/verify_support.h"

namespace lf::test {
namespace {

StepOutput merge(FiniteElementGrid& g) {
    return runStep([&](Units& io) { mergeCoincidentNodes({io, 6}, g); });
}

// A fault element from (lon, lat) to the north, 1 degree long, with its east
// side `gap` degrees east of the west side at the south end: a = n1 at the
// south, b = n4 its partner.
struct OneFault {
    HandGrid h;
    int a, b, n2, n3;
    OneFault(double lon, double lat, double gapLon, double gapLat = 0) {
        a = h.node(lon, lat);
        n2 = h.node(lon, lat + 1);
        n3 = h.node(lon, lat + 1);
        b = h.node(lon + gapLon, lat + gapLat);
        h.fault(a, n2, n3, b);
    }
};

TEST(CoincidentNodes, GridWithoutFaultsIsUnchanged) {
    HandGrid h;
    h.node(0, 0);
    h.node(0, 0);
    h.node(1e-9, 0);
    const FiniteElementGrid before = h.g;
    EXPECT_TRUE(merge(h.g).records.empty());
    EXPECT_EQ(h.g.theta, before.theta);
    EXPECT_EQ(h.g.phi, before.phi);
}

TEST(CoincidentNodes, FaultEndWithGapGathersNodesWithinATenthAndMovesThemToTheMean) {
    OneFault f(10, 20, 0.001);
    // The gathering radius is a tenth of the gap (the fault side is longer).
    const double radius = angularDistance(f.h.g, f.a, f.b) / 10;
    const int inside = f.h.node(10, 20 + 0.6 * radius / degToRad);
    const int outside = f.h.node(10, 20 + 1.01 * radius / degToRad);
    const FiniteElementGrid before = f.h.g;
    EXPECT_TRUE(merge(f.h.g).records.empty());

    const auto& t = before.theta;
    const auto& p = before.phi;
    // The mean in group order: a, b, then the gathered nodes.
    const double theta = (t[f.a] + t[f.b] + t[inside]) / 3;
    const double phi = (p[f.a] + p[f.b] + p[inside]) / 3;
    for (int n : {f.a, f.b, inside}) {
        EXPECT_EQ(f.h.g.theta[n], theta) << n;
        EXPECT_EQ(f.h.g.phi[n], phi) << n;
    }
    EXPECT_EQ(f.h.g.theta[outside], t[outside]);
    // The other end has identical positions: left alone.
    EXPECT_EQ(f.h.g.theta[f.n2], t[f.n2]);
    EXPECT_EQ(f.h.g.theta[f.n3], t[f.n3]);
}

TEST(CoincidentNodes, IdenticalEndPositionsGatherNobodyAndStayPut) {
    OneFault f(10, 20, 0);
    const int near = f.h.node(10 + 1e-9, 20);
    const FiniteElementGrid before = f.h.g;
    EXPECT_TRUE(merge(f.h.g).records.empty());
    EXPECT_EQ(f.h.g.theta, before.theta);
    EXPECT_EQ(f.h.g.phi, before.phi);
    EXPECT_EQ(f.h.g.phi[near], before.phi[near]);
}

TEST(CoincidentNodes, TenNodesInAGroupPassAndAnEleventhStops) {
    for (int extra : {8, 9}) {
        OneFault f(-40, -30, 0.01);
        const double radius = angularDistance(f.h.g, f.a, f.b) / 10;
        for (int k = 0; k < extra; ++k) f.h.node(-40, -30 + (0.05 + 0.1 * k) * radius / degToRad);
        const StepOutput out = merge(f.h.g);
        if (extra == 8) {
            EXPECT_FALSE(out.stopped);
            EXPECT_TRUE(out.records.empty());
            for (int n = 5; n <= 12; ++n) EXPECT_EQ(f.h.g.theta[n], f.h.g.theta[f.a]);
        } else {
            EXPECT_TRUE(out.stopped);
            EXPECT_TRUE(pausedForEnter(out));
            EXPECT_EQ(out.records, (std::vector<std::string>{" ", " INCREASE VALUE OF PARAMETER mxStar."}));
        }
    }
}

TEST(CoincidentNodes, ShortestFaultSideAtTheEndBoundsTheRadius) {
    // A second fault element at b with a near side of 0.002 degrees: the
    // radius is 0.0002 degrees, not a tenth of the 0.01 degree gap.
    OneFault f(0, 0, 0.01);
    const int c = f.h.node(0.01, -0.002);
    const int d = f.h.node(0.02, -0.002);
    f.h.fault(f.b, c, d, f.b);
    const int within = f.h.node(0.00015, 0);
    const int beyond = f.h.node(0.00025, 0);
    const FiniteElementGrid before = f.h.g;
    merge(f.h.g);
    EXPECT_NE(f.h.g.phi[within], before.phi[within]);
    EXPECT_EQ(f.h.g.phi[beyond], before.phi[beyond]);
}

TEST(CoincidentNodes, PartnerAlreadyMovedJoinsALaterGroup) {
    // Fault 2 ends at b of fault 1 again: b, moved by the first group, is
    // averaged once more with fault 2's a.
    OneFault f(0, 0, 0.001);
    const int c = f.h.node(0.0015, 0);
    const int d = f.h.node(0.0015, 1);
    f.h.fault(c, d, f.n3, f.b);
    const FiniteElementGrid before = f.h.g;
    merge(f.h.g);
    const double firstTheta = (before.theta[f.a] + before.theta[f.b]) / 2;
    const double firstPhi = (before.phi[f.a] + before.phi[f.b]) / 2;
    EXPECT_EQ(f.h.g.phi[f.a], firstPhi);
    EXPECT_EQ(f.h.g.theta[f.a], firstTheta);
    EXPECT_EQ(f.h.g.phi[f.b], (before.phi[c] + firstPhi) / 2);
    EXPECT_EQ(f.h.g.phi[c], f.h.g.phi[f.b]);
    EXPECT_EQ(f.h.g.theta[c], (before.theta[c] + firstTheta) / 2);
}

TEST(CoincidentNodes, GroupAcrossTheDateLineIsAveragedAroundIt) {
    // a at 179.99998 E, b 0.001 degree further east at 179.99902 W, c between
    // them: the plain mean of the stored longitudes would lie near 0.
    OneFault f(179.99998, 5, -359.999);
    const int c = f.h.node(-179.99997, 5);
    const FiniteElementGrid before = f.h.g;
    merge(f.h.g);
    const double pA = before.phi[f.a];
    const double dB = before.phi[f.b] - pA + verifyTwoPi, dC = before.phi[c] - pA + verifyTwoPi;
    const double expected = pA + (0 + dB + dC) / 3;
    for (int n : {f.a, f.b, c}) EXPECT_EQ(f.h.g.phi[n], expected) << n;
    EXPECT_NEAR(f.h.g.phi[f.a] / degToRad, 180.00033, 1e-7);
}

} // namespace
} // namespace lf::test
