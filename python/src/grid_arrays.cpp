/*
 * Turns a grid given as arrays into the record the program's own reader would make, by writing the
 * arrays to a temporary .feg file and reading that file back. recordOf shapes the arrays into a
 * record for the writer; gridFromArrays makes the round trip and returns what the reader produced,
 * so the reader's checks decide what is accepted. writeGridRecord uses the same writer on a path
 * the caller names. Both work inside translatingErrors, so stops and input or output errors leave
 * as the errors of errors.h.
 */
#include "grid_arrays.h"

#include <algorithm>

#include "common/capacities.h"
#include "common/unit_numbers.h"
#include "errors.h"
#include "driver/run_pieces.h"
#include "grid/grid_writer.h"
#include "quiet_units.h"
#include "sys/temp_folder.h"
#include "trapped.h"

namespace lf::pymod {
namespace {

template <class T>
void fromOne(std::vector<T>& to, const std::vector<T>& from) {
    // Entry 0 is a filler, so the first value lands at index 1, where the grid's vectors start.
    to.assign(1, T{});
    to.insert(to.end(), from.begin(), from.end());
}

// The record the reader would make of the arrays, for the writer.
GridRecord recordOf(const GridArrays& a) {
    GridRecord r;
    FiniteElementGrid& g = r.grid;
    g.title = a.title.substr(0, 80);
    g.title.resize(80, ' ');
    g.numNod = static_cast<int>(a.lon.size());
    g.nFakeN = a.fakeNodes;
    g.nRealN = g.numNod - a.fakeNodes;
    g.N1000 = a.n1000;
    g.theta.assign(1, 0.0);
    g.phi.assign(1, 0.0);
    for (std::size_t k = 0; k < a.lon.size(); ++k) {
        g.phi.push_back(a.lon[k] * degToRad);
        // theta is measured from the north pole: latitude 30 is stored as 60 degrees, in radians.
        g.theta.push_back((90.0 - a.lat[k]) * degToRad);
    }
    g.numEl = static_cast<int>(a.triangles.size());
    g.elementNodes.assign(1, {0, 0, 0});
    for (const auto& t : a.triangles) g.elementNodes.push_back({t[0] + 1, t[1] + 1, t[2] + 1});
    g.elementLR.assign(a.triangles.size() + 1, 0);
    g.nFl = static_cast<int>(a.faults.size());
    g.faultNodes.assign(1, {0, 0, 0, 0});
    for (const auto& f : a.faults) g.faultNodes.push_back({f[0] + 1, f[1] + 1, f[2] + 1, f[3] + 1});
    g.faultDips.assign(1, {0.0, 0.0});
    // A negative dip is turned to the 0..180 range: -60 becomes 120 degrees.
    for (const auto& d : a.faultDips)
        g.faultDips.push_back({(d[0] < 0 ? 180.0 + d[0] : d[0]) * degToRad, (d[1] < 0 ? 180.0 + d[1] : d[1]) * degToRad});
    fromOne(g.faultOffset, a.faultOffsets);
    g.faultLR.assign(a.faults.size() + 1, 0);
    for (double o : a.faultOffsets) g.greatestFaultOffset = std::max(g.greatestFaultOffset, o);
    r.nodal.resize(g.numNod);
    std::copy(a.elevation.begin(), a.elevation.end(), r.nodal.ELEV.begin() + 1);
    std::copy(a.heatFlow.begin(), a.heatFlow.end(), r.nodal.dQdTdA.begin() + 1);
    return r;
}

} // namespace

void writeGridRecord(const GridRecord& g, const std::string& path) {
    translatingErrors([&] {
        QuietUnits q(UnitFiles{{unit::newGrid, path}});
        writeGrid(q.io, unit::newGrid, g.grid, g.nodal);
    });
}

GridRecord gridFromArrays(const GridArrays& a) {
    const GridRecord written = recordOf(a);
    const sys::TempFolder folder("", "lithfill-grid-");
    const std::string path = folder.file("arrays.feg");
    GridRecord g;
    translatingErrors([&] {
        const auto turn = holdRunRecord();
        {
            // The inner block destroys the writer's units before the same file is opened for
            // reading.
            QuietUnits q(UnitFiles{{unit::newGrid, path}});
            writeGrid(q.io, unit::newGrid, written.grid, written.nodal);
        }
        QuietUnits q(UnitFiles{{unit::inputGrid, path}});
        const int code = runInProgramMode([&] {
            readRunGrid(q.io, g.grid, g.nodal);
        });
        if (code != 0) throw FloatingPointFault(0, 0, 0, "lithfill: floating-point fault reading the grid's arrays");
    });
    return g;
}

} // namespace lf::pymod
