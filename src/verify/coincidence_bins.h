#pragma once
#include <cstdint>
#include <vector>

#include "common/finite_element_grid.h"
#include "verify/key_table.h"

namespace lf {

// Cells of twice the tolerance in colatitude and in longitude (the stored
// values, no wrap) holding a set of nodes, for the search of a node at the same
// position within a tolerance: two nodes whose colatitudes and longitudes each
// differ by less than the tolerance lie in the same or in neighbouring cells.
struct CoincidenceBins {
    double cellSize = 0;
    KeyTable cells;               // cell key -> cell number
    std::vector<int> cellStart;   // cell number -> first entry in members (one extra at the end)
    std::vector<int> members;     // node indices, cell by cell, in increasing order
};

// Builds the bins for the given nodes (in increasing order).
void buildCoincidenceBins(const FiniteElementGrid& grid, const std::vector<int>& nodes, double tolerance,
                          CoincidenceBins& bins);

long long coincidenceCell(double value, double cellSize);
std::uint64_t coincidenceKey(long long thetaCell, long long phiCell);

// Calls visit(i) for every binned node i in the cells around node c (its own
// cell and the eight neighbours), until visit returns false.
template <class Visit>
void forNodesNear(const CoincidenceBins& bins, const FiniteElementGrid& grid, int c, Visit visit) {
    const long long t = coincidenceCell(grid.theta[c], bins.cellSize);
    const long long p = coincidenceCell(grid.phi[c], bins.cellSize);
    for (long long dt = -1; dt <= 1; ++dt)
        for (long long dp = -1; dp <= 1; ++dp) {
            const int* cell = bins.cells.find(coincidenceKey(t + dt, p + dp));
            if (!cell) continue;
            for (int m = bins.cellStart[*cell]; m < bins.cellStart[*cell + 1]; ++m)
                if (!visit(bins.members[m])) return;
        }
}

} // namespace lf
