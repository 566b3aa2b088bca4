#pragma once
#include <array>
#include <vector>

#include "common/finite_element_grid.h"
#include "common/stop.h"

namespace lf {

// Area coordinates (s1, s2, s3) of the 7 integration points of the continuum
// elements (the 7-point fifth-degree rule for triangles), weighting n1, n2, n3,
// as tabulated for this program.
inline constexpr std::array<std::array<double, 3>, 7> integrationPoints{{
    {0.3333333333333333, 0.3333333333333333, 0.3333333333333333},
    {0.0597158733333333, 0.4701420633333333, 0.4701420633333333},
    {0.4701420633333333, 0.0597158733333333, 0.4701420633333333},
    {0.4701420633333333, 0.4701420633333333, 0.0597158733333333},
    {0.7974269866666667, 0.1012865066666667, 0.1012865066666667},
    {0.1012865066666667, 0.7974269866666667, 0.1012865066666667},
    {0.1012865066666667, 0.1012865066666667, 0.7974269866666667},
}};

// Per element e = 1..numEl (entry 0 unused): the area of the chord-plane
// triangle and, at each integration point, the Jacobian of the projection from
// the chord plane onto the sphere.
struct ElementGeometry {
    std::vector<double> chordArea;
    std::vector<std::array<double, 7>> areaJacobian;
};

// Step 3 of the verification: fills geo for every element. An element with no
// chord area, or whose chord plane passes through the centre, has no finite
// Jacobian; it gets 0 there, so that the distortion check rejects it. Stops the
// run at the first integration point whose colatitude is 0 or less, or pi or
// more.
void computeElementGeometry(const MessageSink& out, const FiniteElementGrid& grid, double radius, ElementGeometry& geo);

} // namespace lf
