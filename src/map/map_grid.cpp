#include "map/map_grid.h"

#include "common/capacities.h"
#include "common/quoted_text.h"
#include "common/run_errors.h"
#include "common/stop.h"
#include "common/unit_numbers.h"
#include "grid/grid_reader.h"
#include "map/map_error.h"
#include "verify/verify_grid.h"

namespace lf::map {
namespace {

// The grid file, open for one read and closed at the end of its scope.
struct GridFile {
    InputUnit u;
    explicit GridFile(const std::string& path) { openInputFile(u, unit::inputGrid, path); }
    ~GridFile() { closeInputFile(u); }
    GridFile(const GridFile&) = delete;
    GridFile& operator=(const GridFile&) = delete;
};

} // namespace

MapGrid readMapGrid(const std::string& path) {
    MapGrid m;
    const std::string where = "cannot read the grid " + quote(path);
    try {
        GridFile file(path);
        // The reader's remarks on a grid it accepts (the title, the fault
        // offsets) are not the map's business: only a stop's message is shown.
        readGridFile(file.u, MessageSink::keeping(nullptr), {maxDOF, maxEl, maxFEl, maxNod}, m.grid, m.nodal, true);
    } catch (const FatalStop& stop) {
        const std::string message = describe(stop, "  ");
        throw MapError(where + ":\n" + (message.empty() ? std::string("  the grid reader stopped") : message));
    } catch (const IoError& e) {
        throw MapError(where + ": " + e.what_);
    }
    bool filled = false;
    for (int i = 1; i <= m.grid.numNod && !filled; ++i) {
        const auto k = static_cast<std::size_t>(i);
        filled = m.nodal.zMNode[k] != 0.0 || m.nodal.tLNode[k] != 0.0 || m.nodal.chemical_Delta_rho[k] != 0.0 ||
                 m.nodal.cooling_curvature[k] != 0.0;
    }
    if (!filled)
        throw MapError("the grid " + quote(path) +
                       " is an input grid, not a filled one: crustal thickness, mantle-lithosphere thickness, "
                       "chemical density anomaly and cooling curvature (columns 6 to 9 of the node records) are "
                       "zero or absent at every node; run lithfill2023 on it and map the grid it writes");
    return m;
}

void verifyMapGrid(const std::string& path, const MapGrid& m) {
    // It is made on a copy, as it may merge nodes at fault ends: the map draws
    // the nodes as the file gives them. Only the signs of the elements' areas
    // count, so any radius gives the same verdict.
    try {
        FiniteElementGrid checked = m.grid;
        verifyGridTopology(MessageSink::keeping(nullptr), checked, 1.0, runStrikeSlipWedge);
    } catch (const FatalStop& stop) {
        throw MapError("the grid " + quote(path) + " fails the verification that lithfill2023 makes of every grid:\n" +
                       describe(stop, "  "));
    }
}

} // namespace lf::map
