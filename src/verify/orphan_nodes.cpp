/*
 * Marks each node index that a continuum element or a fault element names, then hands the unmarked
 * ones to stopWith in a single block.
 */
#include "verify/orphan_nodes.h"

#include <string>
#include <vector>

#include "common/fields.h"
#include "common/stop.h"

namespace lf {

void checkOrphanNodes(const MessageSink& out, const FiniteElementGrid& grid) {
    // Node indices start at 1, so the extra slot keeps numNod in range and slot 0 goes unused.
    std::vector<char> nodeMark(static_cast<std::size_t>(grid.numNod) + 1, 0);
    for (int e = 1; e <= grid.numEl; ++e)
        for (int n : grid.elementNodes[e]) nodeMark[n] = 1;
    for (int f = 1; f <= grid.nFl; ++f)
        for (int n : grid.faultNodes[f]) nodeMark[n] = 1;

    bool allUsed = true;
    for (int i = 1; i <= grid.numNod; ++i)
        if (!nodeMark[i]) { allUsed = false; break; }
    if (allUsed) return;

    // The text speaks of real nodes, but fake nodes are checked and listed alike.
    std::vector<std::string> block = {" BAD GRID TOPOLOGY: FOLLOWING REAL NODES DO NOT",
                                      " BELONG TO ANY TRIANGULAR CONTINUUM ELEMENT", " OR FAULT ELEMENT:"};
    const std::string indent(44, ' ');
    // A second full pass is needed because the first one stops at the first unmarked node.
    for (int i = 1; i <= grid.numNod; ++i)
        if (!nodeMark[i]) block.push_back(Rec(indent).i(i, 6).str());
    stopWith(out, block);
}

} // namespace lf
