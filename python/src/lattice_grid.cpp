/*
 * Turns lattice values held in memory into a DataGrid. Sizes and axis spacings are checked before
 * the block for the values is allocated, the layout follows from the two spacings, and the values
 * are copied into the grid's own block and rearranged there. Refusals leave as an IoError with the
 * dataset's unit and its bracketed description.
 */
#include "lattice_grid.h"

#include <cstring>
#include <new>

#include "common/run_errors.h"
#include "datasets/lattice_values.h"
#include "datasets/shortest_number.h"

namespace lf::pymod {

DataGrid dataGridFromLattice(int unit, const LatticeValues& v) {
    const std::string file = "<" + v.description + ">";
    auto refuse = [&](const std::string& why) { throw IoError(unit, file, why); };
    const std::size_t rows = v.lat.size(), n = v.lon.size();
    if (const std::string why = latticeSizeRefusal(rows, n, v.description); !why.empty()) refuse(why);
    Spacing lat, lon;
    if (const std::string why = spacingRefusal(v.lat, "the latitudes of " + v.description, lat); !why.empty())
        refuse(why);
    if (const std::string why = spacingRefusal(v.lon, "the longitudes of " + v.description, lon); !why.empty())
        refuse(why);
    Layout layout = layoutOf(lat, lon, rows, n);

    DataGrid g;
    g.unit = unit;
    g.file = file;
    g.fileKind = DataFileKind::Memory;
    g.units = v.units;
    g.registration = "gridline";
    placeNodes(layout, g);

    Unpacking u;
    u.type = v.type;
    RowArranger arranger(layout, u, g);
    try {
        g.values = untouchedDataValues(u.type, rows * layout.out);
    } catch (const std::bad_alloc&) {
        refuse("cannot allocate " + std::to_string(rows) + " x " + std::to_string(layout.out) + " values");
    }
    auto* block = g.values.bytes.get();
    // The copy fills rows * n places of a block made for rows * layout.out, and arrange then works
    // in place. With 3 rows, n = 4 and layout.out = 5, 12 values go into room for 15, the extra
    // column being the one repeated at the east end.
    std::memcpy(block, v.values, rows * n * bytesPerValue(u.type));
    std::size_t missing = 0;
    const std::size_t bad = arranger.arrange(block, rows, missing);
    if (bad != noBadValue) {
        const auto [badLat, badLon] = arranger.positionOf(0, bad);
        refuse("the value of " + v.description + " at latitude " + shortestNumber(badLat) + ", longitude " +
               shortestNumber(badLon) + " is infinite, or too large to unpack");
    }
    g.missingCount = missing + arranger.seamMissing();
    return g;
}

} // namespace lf::pymod
