#pragma once
#include <vector>

#include "common/finite_element_grid.h"
#include "verify/key_table.h"

namespace lf {

// The directed sides of a grid, looked up by their two end nodes: the sides of
// the continuum elements (side 1 from n2 to n3, side 2 from n3 to n1, side 3
// from n1 to n2) and the two long sides of the fault elements (near side n1 to
// n2, far side n3 to n4).
struct SideTable {
    KeyTable elementSides;               // (from, to) -> entry
    std::vector<int> firstElement;       // entry -> lowest element with that side
    std::vector<int> otherElement;       // entry -> lowest other element with it, 0 if none
    KeyTable nearSides;                  // (n1, n2) -> lowest fault element
    KeyTable farSides;                   // (n3, n4) -> lowest fault element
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
