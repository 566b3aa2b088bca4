#include "verify/verify_grid.h"

#include "verify/coincident_nodes.h"
#include "verify/element_distortion.h"
#include "verify/element_geometry.h"
#include "verify/fault_dips.h"
#include "verify/orphan_nodes.h"
#include "verify/perimeter.h"

namespace lf {

void verifyGridTopology(Units& io, FiniteElementGrid& grid, double radius, double strikeSlipWedge,
                        int messageUnit) {
    // Each step runs only when every earlier one has passed: a failing step
    // stops the run.
    checkOrphanNodes(io, grid, messageUnit);
    mergeCoincidentNodes(io, grid, messageUnit);
    {
        // The geometry serves the distortion check only and is dropped after it.
        ElementGeometry geo;
        computeElementGeometry(io, grid, radius, messageUnit, geo);
        checkElementDistortion(io, geo, grid.numEl, messageUnit);
    }
    Square(io, grid, messageUnit);
    classifyFaultDips(io, grid, strikeSlipWedge, messageUnit);
}

} // namespace lf
