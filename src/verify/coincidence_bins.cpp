#include "verify/coincidence_bins.h"

#include <cmath>

#include "verify/node_bins.h"

namespace lf {
namespace {
// Cell numbers are held within +-2**30; values beyond share the edge cells,
// which keeps neighbours neighbours.
constexpr double cellLimit = 1073741824.0;
} // namespace

long long coincidenceCell(double value, double cellSize) {
    double c = std::floor(value / cellSize);
    if (!(c < cellLimit)) c = cellLimit;   // also catches NaN
    if (c < -cellLimit) c = -cellLimit;
    return static_cast<long long>(c);
}

std::uint64_t coincidenceKey(long long thetaCell, long long phiCell) {
    // Cells and their neighbours, offset by 2**31, fit in 32 bits each.
    const std::uint64_t t = static_cast<std::uint64_t>(thetaCell + (1ll << 31));
    const std::uint64_t p = static_cast<std::uint64_t>(phiCell + (1ll << 31));
    return (t << 32) | p;
}

void buildCoincidenceBins(const FiniteElementGrid& grid, const std::vector<int>& nodes, double tolerance,
                          CoincidenceBins& bins) {
    bins.cellSize = 2 * tolerance;
    const double size = bins.cellSize;
    binNodes(
        nodes.size(), [&](std::size_t k) { return nodes[k]; },
        [&](int i) { return coincidenceKey(coincidenceCell(grid.theta[i], size), coincidenceCell(grid.phi[i], size)); },
        bins.cells, bins.cellStart, bins.members);
}

} // namespace lf
