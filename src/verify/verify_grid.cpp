#include "verify/verify_grid.h"

#include "verify/coincident_nodes.h"
#include "verify/element_distortion.h"
#include "verify/element_geometry.h"
#include "verify/fault_dips.h"
#include "verify/orphan_nodes.h"
#include "verify/perimeter.h"

namespace lf {

void verifyGridTopology(const MessageSink& out, FiniteElementGrid& grid, double radius, double strikeSlipWedge) {
    // Each step runs only when every earlier one has passed: a failing step
    // stops the run.
    checkOrphanNodes(out, grid);
    mergeCoincidentNodes(out, grid);
    {
        // The geometry serves the distortion check only and is dropped after it.
        ElementGeometry geo;
        computeElementGeometry(out, grid, radius, geo);
        checkElementDistortion(out, geo, grid.numEl);
    }
    Square(out, grid);
    classifyFaultDips(out, grid, strikeSlipWedge);
}

} // namespace lf
