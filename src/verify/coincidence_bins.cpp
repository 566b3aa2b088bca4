/*
 * Groups a chosen set of nodes by position with a counting sort. Each position becomes two cell
 * numbers, packed into one key that the table maps to a cell. The header's forNodesNear builds its
 * keys with the same functions and the stored cellSize, so build and search must keep sharing
 * them.
 */
#include "verify/coincidence_bins.h"

#include <cmath>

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
    // At most one cell per node arises, so the table keeps the empty slots that end a probe for an
    // absent key.
    bins.cells.reset(nodes.size());
    std::vector<int> cellOf(nodes.size());
    std::vector<int> count;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const int i = nodes[k];
        bool inserted = false;
        int& cell = bins.cells.insert(coincidenceKey(coincidenceCell(grid.theta[i], bins.cellSize),
                                                     coincidenceCell(grid.phi[i], bins.cellSize)),
                                      static_cast<int>(count.size()), inserted);
        // A new cell takes the current size of count as its number, so count must grow before
        // count[cell] is touched.
        if (inserted) count.push_back(0);
        ++count[cell];
        cellOf[k] = cell;
    }
    bins.cellStart.assign(count.size() + 1, 0);
    // Counts 2, 1, 3 give starts 0, 2, 3, 6.
    for (std::size_t c = 0; c < count.size(); ++c) bins.cellStart[c + 1] = bins.cellStart[c] + count[c];
    std::vector<int> fill(bins.cellStart.begin(), bins.cellStart.end() - 1);
    bins.members.assign(nodes.size(), 0);
    for (std::size_t k = 0; k < nodes.size(); ++k) bins.members[fill[cellOf[k]]++] = nodes[k];
}

} // namespace lf
