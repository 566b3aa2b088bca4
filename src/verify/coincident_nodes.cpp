#include "verify/coincident_nodes.h"

#include <algorithm>
#include <numeric>

#include "common/capacities.h"
#include "common/fields.h"
#include "common/stop.h"
#include "verify/angular_distance.h"
#include "verify/gathering_bins.h"

namespace lf {

void moveGroupToMean(FiniteElementGrid& grid, const std::vector<int>& group) {
    const int a = group[0];
    const double thetaA = grid.theta[a], phiA = grid.phi[a];
    bool same = true;
    bool wraps = false;
    for (int m : group) {
        if (grid.theta[m] != thetaA || grid.phi[m] != phiA) same = false;
        const double d = grid.phi[m] - phiA;
        if (d > verifyPi || d < -verifyPi) wraps = true;
    }
    if (same) return;

    const double n = static_cast<double>(group.size());
    double sumTheta = 0;
    for (int m : group) sumTheta += grid.theta[m];
    const double theta = sumTheta / n;

    double phi;
    if (!wraps) {
        // The plain mean of the stored longitudes, summed in group order.
        double sumPhi = 0;
        for (int m : group) sumPhi += grid.phi[m];
        phi = sumPhi / n;
    } else {
        // A group across the meridian of +-180 degrees: the longitude
        // differences from a, each brought into -pi..pi as the angular distance
        // does, are averaged and the mean difference is added to a's
        // longitude. (For groups without a wrap the plain mean is kept: it is
        // not bit for bit the same as this form.)
        double sumDiff = 0;
        for (int m : group) {
            double d = grid.phi[m] - phiA;
            if (d > verifyPi) d -= verifyTwoPi;
            if (d < -verifyPi) d += verifyTwoPi;
            sumDiff += d;
        }
        phi = phiA + sumDiff / n;
    }
    for (int m : group) {
        grid.theta[m] = theta;
        grid.phi[m] = phi;
    }
}

void mergeCoincidentNodes(const MessageSink& out, FiniteElementGrid& grid) {
    if (grid.nFl == 0) return;
    const int numNod = grid.numNod;
    std::vector<char> nodeMark(static_cast<std::size_t>(numNod) + 1, 0);

    // The fault elements at each node (compressed rows, in fault order).
    std::vector<int> faultStart(static_cast<std::size_t>(numNod) + 2, 0);
    for (int f = 1; f <= grid.nFl; ++f)
        for (int n : grid.faultNodes[f]) ++faultStart[n + 1];
    for (int i = 1; i <= numNod + 1; ++i) faultStart[i] += faultStart[i - 1];
    std::vector<int> faultsAt(static_cast<std::size_t>(faultStart[numNod + 1]));
    {
        std::vector<int> fill(faultStart.begin(), faultStart.end() - 1);
        for (int f = 1; f <= grid.nFl; ++f)
            for (int n : grid.faultNodes[f]) faultsAt[fill[n]++] = f;
    }

    // Cells of about one gathering radius of a typical fault element: a tenth
    // of the median length of the near sides.
    std::vector<double> lengths(static_cast<std::size_t>(grid.nFl));
    for (int f = 1; f <= grid.nFl; ++f)
        lengths[f - 1] = angularDistance(grid, grid.faultNodes[f][0], grid.faultNodes[f][1]);
    std::nth_element(lengths.begin(), lengths.begin() + static_cast<long>(lengths.size() / 2), lengths.end());
    const double cellSize = std::clamp(lengths[lengths.size() / 2] / 10, 1e-8, 0.1);
    GatheringBins bins;
    buildGatheringBins(grid, cellSize, bins);

    std::vector<int> group, candidates;
    group.reserve(mxStar);
    for (int k = 1; k <= grid.nFl; ++k) {
        const auto& fk = grid.faultNodes[k];
        // The two ends: (n1, n4), then (n2, n3).
        for (int end = 0; end < 2; ++end) {
            const int a = end == 0 ? fk[0] : fk[1];
            const int b = end == 0 ? fk[3] : fk[2];
            if (nodeMark[a]) continue;   // only a is tested: b may belong to an earlier group
            group.assign({a, b});
            nodeMark[a] = nodeMark[b] = 1;

            double L = angularDistance(grid, a, b);
            for (int node : {a, b})
                for (int s = faultStart[node]; s < faultStart[node + 1]; ++s) {
                    const auto& fj = grid.faultNodes[faultsAt[s]];
                    const double side = angularDistance(grid, fj[0], fj[1]);
                    if (side < L) L = side;
                }
            const double radius = L / 10;
            const double radius2 = radius * radius;

            // No distance is below a zero radius, so such an end gathers nobody.
            if (radius2 > 0) {
                candidates.clear();
                if (gatherCandidates(bins, grid, a, radius, candidates)) {
                    std::sort(candidates.begin(), candidates.end());
                } else {
                    candidates.resize(static_cast<std::size_t>(numNod));
                    std::iota(candidates.begin(), candidates.end(), 1);
                }
                // Unmarked nodes have not moved since the bins were built.
                for (int i : candidates) {
                    if (nodeMark[i]) continue;
                    const double d = angularDistance(grid, a, i);
                    if (d * d < radius2) {
                        if (static_cast<int>(group.size()) == mxStar) {
                            stopWith(out, {" ", " INCREASE VALUE OF PARAMETER mxStar."});
                        }
                        group.push_back(i);
                        nodeMark[i] = 1;
                    }
                }
            }
            moveGroupToMean(grid, group);
        }
    }
}

} // namespace lf
