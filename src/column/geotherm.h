#pragma once
#include "column/assign.h"
#include "column/squeez.h"
#include "common/parameter_set.h"
#include "common/units.h"

namespace lf {

// The geotherm of a node bent by its cooling curvature so that the base of the
// mantle lithosphere lies on the isotherm tLAB, with the heat-flow and the
// mantle-lithosphere thickness as revised on the way.
struct CooledGeotherm {
    double q = 0;                  // W/m**2, lowered when the crust alone is too hot
    double tL = 0;                 // m, thinned where the cooled geotherm peaks inside
    double coolingCurvature = 0;   // C/m**2
    Geotherm geoth = {};
};

// From the heat-flow q, crustal thickness zM and mantle-lithosphere thickness
// tL of the node; elevation enters only the lower heat-flow limit.
CooledGeotherm coolGeotherm(double q, double zM, double tL, double elevation, const Pair& conduc,
                            const Pair& radio, double tSurf, double tLAB);

// The second half of the column solution: the cooled geotherm, the chemical
// density anomaly that balances the column against the rise, and the two
// checks written to the log. Takes r.ELEV, r.dQdTdA, r.zMNode and r.tLNode as
// chosen from the datasets; sets the other two values and may revise
// r.dQdTdA and r.tLNode.
void balanceColumn(Units& io, const ColumnInputs& in, double lon, double lat, ColumnResult& r);

} // namespace lf
