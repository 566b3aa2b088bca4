#pragma once
#include "common/finite_element_grid.h"
#include "common/stop.h"

namespace lf {

// Step 5 of the verification, the perimeter tracing -Square-: finds the element
// sides and fault-element sides that have no continuum beyond them and walks
// them as one closed loop, jumping between perimeter nodes at the same
// position. A grid without perimeter passes at once. Stops the run when there
// are more than mxBn perimeter nodes, when the walk cannot go on, or when the
// loop closes before it has visited every perimeter node.
void Square(const MessageSink& out, const FiniteElementGrid& grid);

// The tolerance (radians, in colatitude and in longitude alike) within which
// two perimeter nodes share a position.
inline constexpr double coincidenceTolerance = 1e-6;

} // namespace lf
