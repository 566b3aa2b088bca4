#pragma once
#include <vector>

#include "common/finite_element_grid.h"
#include "common/stop.h"

namespace lf {

// Step 2 of the verification: at each end of each fault element, gathers the
// end's two nodes and every node found within a tenth of the shortest nearby
// fault length, and moves them to their mean position. Stops the run when a
// group would exceed mxStar nodes.
void mergeCoincidentNodes(const MessageSink& out, FiniteElementGrid& grid);

// Moves every member of a merge group (group[0] is the fault end's first node
// a) to the group's mean position, unless all members already sit exactly at
// a's position. Shared with the plain reference scan of the tests, so that both
// average alike.
void moveGroupToMean(FiniteElementGrid& grid, const std::vector<int>& group);

} // namespace lf
