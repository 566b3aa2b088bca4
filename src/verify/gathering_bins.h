#pragma once
#include <vector>

#include "common/finite_element_grid.h"
#include "verify/key_table.h"

namespace lf {

// Square cells of colatitude and longitude (longitude taken modulo 2 pi) that
// hold the nodes of a grid, for the search of the nodes within a gathering
// radius of a fault end. A search returns a superset of the nodes that the
// angular distance puts within the radius; the caller applies the exact test.
// The nodes of a cell are kept in increasing index order. Positions are taken
// when the bins are built: a node moved later must not be looked up again.
struct GatheringBins {
    bool plainScan = true;        // no bins: every search is a scan of all nodes
    double cellSize = 0;          // radians of colatitude per cell
    double phiCellSize = 0;       // radians of longitude per cell (2 pi / phiCells)
    long long phiCells = 0;
    KeyTable cells;               // cell key -> cell number
    std::vector<int> cellStart;   // cell number -> first entry in members (one extra at the end)
    std::vector<int> members;     // node indices, cell by cell
    int numNod = 0;
};

// Builds the bins for nodes 1..numNod with cells of about cellSize radians.
void buildGatheringBins(const FiniteElementGrid& grid, double cellSize, GatheringBins& bins);

// Appends to out, in no particular order, every node i that may satisfy
// angularDistance(a, i) < radius. Returns false instead when the search would
// visit so many cells that a plain scan of all nodes is cheaper (out is then
// left as it was).
bool gatherCandidates(const GatheringBins& bins, const FiniteElementGrid& grid, int a, double radius,
                      std::vector<int>& out);

} // namespace lf
