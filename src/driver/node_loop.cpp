#include "driver/node_loop.h"

#include "column/sampling.h"
#include "common/capacities.h"
#include "common/fields.h"
#include "common/limits.h"
#include "common/run_context.h"

namespace lf {

void clampNodeHeatFlow(const FiniteElementGrid& grid, NodalFields& nodal) {
    for (int k = 1; k <= grid.numNod; ++k) {
        double& q = nodal.dQdTdA[k];
        // Zero stays zero: the lower limit applies to given heat-flows only.
        if (q != 0.0) {
            const double lower = hfMinConst + hfMinSlope * nodal.ELEV[k];
            q = q > lower ? q : lower;
        }
        q = q < hfMax ? q : hfMax;
    }
}

void tallyNode(NodeTally& t, const ColumnFlags& f) {
    ++t.nodes;
    t.outsideFar += f.outsideFar;
    t.outsideSlightly += f.outsideSlightly;
    t.notIsostatic += f.notIsostatic;
    t.noAdiabat += f.noAdiabat;
    t.heatFlowAtLower += f.heatFlowAtLower;
    t.heatFlowAtUpper += f.heatFlowAtUpper;
    t.crustAtLower += f.crustAtLower;
    t.crustAtUpper += f.crustAtUpper;
    t.chemicalAtLimit += f.chemicalAtLimit;
    t.lithosphereAtLimit += f.lithosphereAtLimit;
}

void runNodeLoop(Units& io, const FiniteElementGrid& grid, NodalFields& nodal, const ColumnInputs& in) {
    NodeTally tally;
    runNodeLoop(io, grid, nodal, in, tally);
}

void runNodeLoop(Units& io, const FiniteElementGrid& grid, NodalFields& nodal, const ColumnInputs& in,
                 NodeTally& tally) {
    writeRecord(io, 6, " ");
    writeRecord(io, 6, " Computing layer thicknesses and geotherms at all nodes...");
    writeRecord(io, 6, "        0 nodes completed...");
    writeRecord(io, 13,
                "  NODE LONGITUDE  LATITUDE      ELEV    dQdTdA    zMNode    tLNode"
                " chemical_Delta_rho cooling_curvature");

    // The reference rise is built on the first node and kept for the rest.
    RiseColumn rise;
    // One record buffer for every row and progress line, so that the loop
    // does not allocate per node.
    Rec row;
    row.reserve(128);
    for (int k = 1; k <= grid.numNod; ++k) {
        // Degrees from the node's east longitude and colatitude, unwrapped.
        const double lon = radToDeg * grid.phi[k];
        const double lat = 90.0 - radToDeg * grid.theta[k];
        noteComputing(k, lon, lat);
        const ColumnResult r = Assign(io, in, rise, lon, lat, nodal.dQdTdA[k]);
        if (r.noDataIn) refuseNoDataNear(*r.noDataIn, nodeNumberOf(grid, k), lon, lat);

        nodal.ELEV[k] = r.ELEV;
        nodal.dQdTdA[k] = r.dQdTdA;
        nodal.zMNode[k] = r.zMNode > zMMin ? r.zMNode : zMMin;
        nodal.tLNode[k] = r.tLNode > 0.0 ? r.tLNode : 0.0;
        nodal.chemical_Delta_rho[k] = r.chemical_Delta_rho;
        nodal.cooling_curvature[k] = r.cooling_curvature;

        row.restart(" ");
        row.i(k, 8).f(lon, 10, 4).f(lat, 10, 4);
        row.es(nodal.ELEV[k], 10, 2).es(nodal.dQdTdA[k], 10, 2).es(nodal.zMNode[k], 10, 2).es(nodal.tLNode[k], 10, 2);
        row.es(nodal.chemical_Delta_rho[k], 19, 2).es(nodal.cooling_curvature[k], 18, 2);
        writeRecord(io, 13, row);
        tallyNode(tally, r.flags);

        row.restart("+");
        row.i(k, 8).a(" nodes completed...");
        writeRecord(io, 6, row);
    }

    writeRecord(io, 6, " ");
    writeRecord(io, 6, " ");
    writeRecord(io, 6, " CHECK THE LOG FILE CAREFULLY FOR PROBLEMS!");
}

} // namespace lf
