#pragma once
#include "common/finite_element_grid.h"
#include "common/stop.h"

namespace lf {

// Step 1 of the verification: every node 1..numNod, fake nodes included, must
// belong to a continuum element or a fault element. Lists every node that does
// not (by node index, in increasing order) and stops the run.
void checkOrphanNodes(const MessageSink& out, const FiniteElementGrid& grid);

} // namespace lf
