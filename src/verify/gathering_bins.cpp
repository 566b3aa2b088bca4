#include "verify/gathering_bins.h"

#include <cmath>
#include <cstdint>

#include "verify/angular_distance.h"
#include "verify/node_bins.h"

namespace lf {
namespace {

// Beyond this longitude (radians) the reduction modulo 2 pi loses the accuracy
// that the margins below allow for; such grids are searched by plain scans.
constexpr double phiLimit = 100.0;
// Margins that make a search window a little wider than the exact test can
// accept: relative on the radius, absolute on the window edges. Both are far
// above the rounding of the window arithmetic.
constexpr double relativeMargin = 1e-6;
constexpr double absoluteMargin = 1e-9;
constexpr long long thetaCellLimit = 1ll << 30;

double reducedPhi(double phi) {
    double p = phi - verifyTwoPi * std::floor(phi / verifyTwoPi);
    if (p < 0 || p >= verifyTwoPi) p = 0;
    return p;
}

long long thetaCell(const GatheringBins& b, double theta) {
    double c = std::floor(theta / b.cellSize);
    if (c > thetaCellLimit - 1) c = static_cast<double>(thetaCellLimit - 1);
    if (c < -thetaCellLimit) c = static_cast<double>(-thetaCellLimit);
    return static_cast<long long>(c);
}

long long phiCell(const GatheringBins& b, double reduced) {
    long long c = static_cast<long long>(std::floor(reduced / b.phiCellSize));
    if (c >= b.phiCells) c = b.phiCells - 1;
    if (c < 0) c = 0;
    return c;
}

std::uint64_t cellKey(long long thetaIndex, long long phiIndex) {
    return (static_cast<std::uint64_t>(thetaIndex + thetaCellLimit) << 32) |
           static_cast<std::uint64_t>(phiIndex);
}

} // namespace

void buildGatheringBins(const FiniteElementGrid& grid, double cellSize, GatheringBins& bins) {
    bins.numNod = grid.numNod;
    bins.plainScan = true;
    bins.members.clear();
    bins.cellStart.clear();
    if (grid.numNod < 64 || !(cellSize >= 1e-9)) return;
    for (int i = 1; i <= grid.numNod; ++i) {
        const double t = grid.theta[i], p = grid.phi[i];
        if (!(std::fabs(t) <= phiLimit) || !(std::fabs(p) <= phiLimit)) return;
    }
    bins.plainScan = false;
    bins.phiCells = static_cast<long long>(std::ceil(verifyTwoPi / cellSize));
    if (bins.phiCells < 1) bins.phiCells = 1;
    if (bins.phiCells > (1ll << 31)) bins.phiCells = 1ll << 31;
    bins.phiCellSize = verifyTwoPi / static_cast<double>(bins.phiCells);
    bins.cellSize = cellSize;

    // Counting sort into cells: cell numbers in order of first use, nodes of a
    // cell in index order.
    binNodes(
        static_cast<std::size_t>(grid.numNod), [](std::size_t k) { return static_cast<int>(k) + 1; },
        [&](int i) { return cellKey(thetaCell(bins, grid.theta[i]), phiCell(bins, reducedPhi(grid.phi[i]))); },
        bins.cells, bins.cellStart, bins.members);
}

bool gatherCandidates(const GatheringBins& bins, const FiniteElementGrid& grid, int a, double radius,
                      std::vector<int>& out) {
    if (bins.plainScan) return false;
    // angularDistance(a, i) < radius needs |dTheta| < radius and
    // |sin(theta(a)) * dPhi| < radius, where dPhi is the longitude difference
    // brought once into -pi..pi; the difference taken modulo 2 pi is never
    // larger, so the window in reduced longitude covers every hit.
    const double widened = radius * (1 + relativeMargin);
    const double thetaA = grid.theta[a];
    const long long t0 = thetaCell(bins, thetaA - widened - absoluteMargin);
    const long long t1 = thetaCell(bins, thetaA + widened + absoluteMargin);

    const double s = std::sin(thetaA);
    long long p0 = 0, p1 = bins.phiCells - 1;
    bool fullTurn = true;
    if (s > 1e-100) {   // a smaller sine leaves the longitude free
        const double halfWidth = widened / s + absoluteMargin;
        if (2 * halfWidth < verifyTwoPi) {
            const double centre = reducedPhi(grid.phi[a]);
            p0 = static_cast<long long>(std::floor((centre - halfWidth) / bins.phiCellSize));
            p1 = static_cast<long long>(std::floor((centre + halfWidth) / bins.phiCellSize));
            if (p1 - p0 + 1 < bins.phiCells) fullTurn = false;
        }
    }
    if (fullTurn) { p0 = 0; p1 = bins.phiCells - 1; }

    const double visits = static_cast<double>(t1 - t0 + 1) * static_cast<double>(p1 - p0 + 1);
    if (visits > 64.0 + bins.numNod / 8.0) return false;

    for (long long t = t0; t <= t1; ++t) {
        for (long long p = p0; p <= p1; ++p) {
            long long wrapped = p % bins.phiCells;
            if (wrapped < 0) wrapped += bins.phiCells;
            const int* cell = bins.cells.find(cellKey(t, wrapped));
            if (!cell) continue;
            for (int m = bins.cellStart[*cell]; m < bins.cellStart[*cell + 1]; ++m)
                out.push_back(bins.members[m]);
        }
    }
    return true;
}

} // namespace lf
