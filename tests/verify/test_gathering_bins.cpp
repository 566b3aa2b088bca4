#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "verify/angular_distance.h"
#include "verify/gathering_bins.h"
#include "verify/verify_support.h"

namespace lf::test {
namespace {

// Every node that the exact test puts within the radius must be among the
// candidates, whatever the cell size: clouds of nodes on and about the edge of
// the radius, around centres near the meridian 0 (where the reduced longitude
// wraps), the date line, the poles and elsewhere, with longitudes held in
// either half turn.
TEST(GatheringBins, CandidatesCoverEveryNodeWithinTheRadius) {
    std::mt19937_64 rng(42);
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const double centresTheta[] = {1.2, 0.0002, verifyPi - 0.0003, 0.7};
    const double centresPhi[] = {0.0, 1e-9, -2e-7, verifyPi, -verifyPi + 1e-8, 2.5, 6.28};
    int searches = 0, binned = 0, hits = 0;
    for (double theta0 : centresTheta)
        for (double phi0 : centresPhi)
            for (int trial = 0; trial < 6; ++trial) {
                const double radius = std::pow(10.0, real(-7, -2));
                HandGrid h;
                h.node(0, 0);
                h.g.theta[1] = theta0;
                h.g.phi[1] = phi0;
                for (int k = 0; k < 300; ++k) {
                    // On the edge (within a part in 1e9) straight north, east, south
                    // or west, where the window's edges lie; or anywhere up to 3
                    // radii away.
                    const bool edge = k % 2 == 1;
                    const double dist = edge ? radius * (1 + real(-1e-9, 1e-9)) : radius * real(0, 3);
                    const double angle =
                        edge ? (k / 2 % 4) * 0.5 * verifyPi + real(-1e-4, 1e-4) : real(0, 2 * verifyPi);
                    const double theta = theta0 + dist * std::cos(angle);
                    double phi = phi0 + dist * std::sin(angle) / std::sin(theta0);
                    if (k % 3 == 0) phi += phi > 0 ? -verifyTwoPi : verifyTwoPi;   // the other half turn
                    h.node(0, 0);
                    h.g.theta[h.g.numNod] = theta;
                    h.g.phi[h.g.numNod] = phi;
                }
                GatheringBins bins;
                buildGatheringBins(h.g, radius * std::pow(10.0, real(-0.3, 1)), bins);
                std::vector<int> candidates;
                ++searches;
                if (!gatherCandidates(bins, h.g, 1, radius, candidates)) continue;
                ++binned;
                std::sort(candidates.begin(), candidates.end());
                EXPECT_EQ(std::adjacent_find(candidates.begin(), candidates.end()), candidates.end());
                for (int i = 2; i <= h.g.numNod; ++i) {
                    const double d = angularDistance(h.g, 1, i);
                    if (d * d < radius * radius) {
                        ++hits;
                        EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), i))
                            << "node " << i << " at " << d / radius << " radii from (" << theta0 << ", " << phi0
                            << ")";
                    }
                }
            }
    // Away from the poles every search goes through the bins; near them the
    // window may span so many cells that a plain scan is chosen instead.
    EXPECT_GE(binned, searches / 2);
    EXPECT_GT(hits, 5000);
}

TEST(GatheringBins, WindowReachesNodesJustInsideTheRadiusAcrossACellEdge) {
    // A node a part in 1e9 inside the radius, straight north, south, east or
    // west of the centre, with a cell edge between it and the point a part in
    // 1e7 further in: the window must reach the node's cell.
    const double r = 1e-4, theta = 1.2;
    for (int direction = 0; direction < 4; ++direction) {
        HandGrid h;
        h.node(0, 0);
        h.node(0, 0);
        for (int k = 0; k < 70; ++k) h.node(k, -60);   // far away, to make the grid worth binning
        GatheringBins bins;
        buildGatheringBins(h.g, r, bins);
        const double sign = direction % 2 ? -1 : 1;
        if (direction < 2) {                      // along the colatitude
            const double edge = 10000 * r;
            h.g.theta[1] = edge - sign * r * (1 - 1e-7);
            h.g.theta[2] = h.g.theta[1] + sign * r * (1 - 1e-9);
            h.g.phi[1] = h.g.phi[2] = 1.0;
        } else {                                  // along the longitude
            const double edge = 5000 * bins.phiCellSize, across = r / std::sin(theta);
            h.g.theta[1] = h.g.theta[2] = theta;
            h.g.phi[1] = edge - sign * across * (1 - 1e-7);
            h.g.phi[2] = h.g.phi[1] + sign * across * (1 - 1e-9);
        }
        ASSERT_LT(angularDistance(h.g, 1, 2), r);
        buildGatheringBins(h.g, r, bins);
        std::vector<int> candidates;
        ASSERT_TRUE(gatherCandidates(bins, h.g, 1, r, candidates));
        EXPECT_NE(std::find(candidates.begin(), candidates.end(), 2), candidates.end()) << direction;
    }
}

TEST(GatheringBins, SmallGridsAndHugeRadiiFallBackToAPlainScan) {
    HandGrid h;
    for (int k = 0; k < 100; ++k) h.node(k, 0);
    GatheringBins bins;
    buildGatheringBins(h.g, 0.001, bins);
    std::vector<int> candidates;
    EXPECT_TRUE(gatherCandidates(bins, h.g, 1, 0.001, candidates));
    EXPECT_FALSE(gatherCandidates(bins, h.g, 1, 1.0, candidates));
    h.g.numNod = 50;
    buildGatheringBins(h.g, 0.001, bins);
    EXPECT_FALSE(gatherCandidates(bins, h.g, 1, 0.001, candidates));
}

} // namespace
} // namespace lf::test
