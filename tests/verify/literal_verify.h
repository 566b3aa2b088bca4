#pragma once
// The grid verification written as the plain scans it is defined by: every
// search runs over all elements, fault elements or nodes in order, with no
// index. Quadratic, and kept only as the reference that the indexed
// verification must match message for message and bit for bit.
#include "common/finite_element_grid.h"
#include "common/units.h"

namespace lf::test {

void literalVerifyGridTopology(Units& io, FiniteElementGrid& grid, double radius, double strikeSlipWedge,
                               int iUnitT);

// The steps on their own, for comparing a single step.
void literalMergeCoincidentNodes(Units& io, FiniteElementGrid& grid, int iUnitT);
void literalSquare(Units& io, const FiniteElementGrid& grid, int iUnitT);

} // namespace lf::test
