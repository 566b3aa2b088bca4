#include "grid/grid_writer.h"

#include <cstdint>
#include <string>

#include "common/capacities.h"
#include "common/fields.h"

namespace lf {

namespace {

// A held dip (0..180 degrees from the horizontal on the n1-n2 side) written as
// a dip of -90..90 degrees; the small margin keeps a vertical dip read as -90
// (held as 90 plus rounding) written as 90.
double writtenDip(double radians) {
    const double d = radToDeg * radians;
    return d > 90.01 ? d - 180.0 : d;
}

} // namespace

void writeGrid(Units& io, int gridUnit, const FiniteElementGrid& grid, const NodalFields& nodal) {
    const int f = gridUnit;
    writeScreen(io, " ");
    writeScreen(io, " ");
    writeScreen(io, Rec(" READY TO CREATE OUTPUT .FEG FILE ON UNIT ").i(f, 3));
    writeScreen(io, " Please enter a (new) filename with \".feg\" ending: ");

    // The records go to a temporary beside the target, which replaces the
    // target only once the last record is written: a failed write leaves any
    // earlier file of that name as it was.
    writeAtomically(io, f);

    // One record buffer for the whole file: no allocation per record.
    Rec r;
    r.reserve(96);

    // The title exactly as read: 80 characters, trailing blanks included.
    const std::string_view title = std::string_view(grid.title).substr(0, 80);
    r.restart(title).x(80 - static_cast<int>(title.size()));
    writeRecord(io, f, r);

    r.restart();
    r.i(grid.numNod, 8).i(grid.nRealN, 8).i(grid.nFakeN, 8).i(grid.N1000, 8).l(true, 8)
        .a(" (numNod, nRealN, nFakeN, N1000, BRIEF)");
    writeRecord(io, f, r);

    // Positions back to degrees as they are, without wrapping the longitude.
    for (int i = 1; i <= grid.numNod; ++i) {
        const auto k = static_cast<std::size_t>(i);
        r.restart();
        r.i(nodeNumberOf(grid, i), 8)
            .f(lonDeg(grid, i), 11, 5)
            .f(latDeg(grid, i), 11, 5)
            .es(nodal.ELEV[k], 10, 2)
            .es(nodal.dQdTdA[k], 10, 2)
            .es(nodal.zMNode[k], 10, 2)
            .es(nodal.tLNode[k], 10, 2)
            .es(nodal.chemical_Delta_rho[k], 10, 2)
            .es(nodal.cooling_curvature[k], 10, 2);
        writeRecord(io, f, r);
    }

    r.restart();
    r.i(grid.numEl, 10).a(" (numEl = NUMBER OF TRIANGULAR CONTINUUM ELEMENTS)");
    writeRecord(io, f, r);
    for (int e = 1; e <= grid.numEl; ++e) {
        const auto k = static_cast<std::size_t>(e);
        r.restart();
        r.i(e, 8);
        for (int c : grid.elementNodes[k]) r.i(nodeNumberOf(grid, c), 8);
        // A zero LR number means none, and is not written.
        if (grid.elementLR[k] != 0) r.a(" LR").i(grid.elementLR[k], 8);
        writeRecord(io, f, r);
    }

    r.restart();
    r.i(grid.nFl, 10).a(" (nFl =  NUMBER OF CURVILINEAR FAULT ELEMENTS)");   // two blanks after "=", exactly
    writeRecord(io, f, r);
    for (int fe = 1; fe <= grid.nFl; ++fe) {
        const auto k = static_cast<std::size_t>(fe);
        r.restart();
        r.i(fe, 8);
        for (int c : grid.faultNodes[k]) r.i(nodeNumberOf(grid, c), 8);
        r.f(writtenDip(grid.faultDips[k][0]), 6, 1)
            .f(writtenDip(grid.faultDips[k][1]), 6, 1)
            .es(grid.faultOffset[k], 10, 2);
        if (grid.faultLR[k] != 0) r.a(" LR").i(grid.faultLR[k], 8);
        writeRecord(io, f, r);
    }

    commitOutput(io, f);
}

} // namespace lf
