#pragma once
#include <vector>

#include "common/finite_element_grid.h"

namespace lf {

// The directed sides of a grid grouped by the node they start from: the sides
// of the continuum elements (side 1 from n2 to n3, side 2 from n3 to n1, side 3
// from n1 to n2) and the two long sides of the fault elements (near side n1 to
// n2, far side n3 to n4). Each group lists its sides in element (or fault
// element) order, so the first match in a group is the lowest numbered one. A
// node has only a handful of sides, and neighbouring elements share nodes, so
// a look-up touches a few adjacent entries.
struct SideTable {
    struct Group {
        std::vector<int> start;     // node -> first entry (numNod + 2 entries)
        std::vector<int> to;        // entry -> end node of the side
        std::vector<int> owner;     // entry -> element or fault element
    };
    Group elementSides, nearSides, farSides;
};

void buildSideTable(const FiniteElementGrid& grid, SideTable& table);

// True when a continuum element other than k has a side from `from` to `to`.
bool hasOtherElementWithSide(const SideTable& table, int k, int from, int to);

// The fault element lying along a side that runs from A to B: the lowest
// numbered fault element whose near side runs from B to A or whose far side
// runs from B to A (the near side counting first within one fault element).
// Returns 0 when there is none; throughNear tells which of its sides matched.
int faultAlongSide(const SideTable& table, int A, int B, bool& throughNear);

} // namespace lf
