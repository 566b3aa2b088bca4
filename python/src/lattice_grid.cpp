/*
 * Makes a DataGrid from a lattice held in memory, in the steps a file's values go through. Size
 * and spacing are checked first, the layout and the declared units are settled next, and then the
 * values are copied into one block that the arranger reorders in place. dataGridFromLattice is the
 * way in; it marks an IoError raised on the way as being about values, so that translatingErrors
 * makes an InputDefect of it and not a FileFault.
 */
#include "lattice_grid.h"

#include <cstring>
#include <limits>
#include <optional>
#include <new>

#include "common/run_errors.h"
#include "datasets/dataset_table.h"
#include "datasets/declared_units.h"
#include "datasets/lattice_values.h"
#include "datasets/registration.h"
#include "datasets/shortest_number.h"
#include "sys/float_bits.h"

namespace lf::pymod {

namespace {

DataGrid gridFromLattice(int unit, const LatticeValues& v) {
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
    g.registration = registrationOf(lat, lon, std::nullopt).label;
    g.lengthOneDimensions = v.lengthOneDimensions;
    placeNodes(layout, g);

    Unpacking u;
    u.type = v.type;
    // Declared units are read and converted as the netCDF reader does it.
    if (const DatasetInfo* info = datasetInfoOfUnit(unit)) {
        g.declaredUnits = readDeclaredUnits(v.units, info->role, unit, file, "the units attribute of " + v.description);
        convertOnUnpacking(g.declaredUnits, u, unit, file);
    }
    RowArranger arranger(layout, u, g);
    try {
        // The block has room for the output columns, which can outnumber the input's: 3 rows of 4
        // columns round the whole circle fill 12 places of a block of 15, the rest being for the
        // repeated first column.
        g.values = untouchedDataValues(u.type, rows * layout.out);
    } catch (const std::bad_alloc&) {
        refuse("cannot allocate " + std::to_string(rows) + " x " + std::to_string(layout.out) + " values");
    }
    auto* block = g.values.bytes.get();
    // The types differ when convertOnUnpacking has changed u.type; equal types can be copied byte
    // for byte.
    if (u.type == v.type) {
        std::memcpy(block, v.values, rows * n * bytesPerValue(u.type));
    } else {
        // Floats to be converted are widened to double first; a NaN is
        // written as a quiet NaN without converting it, so that no signalling
        // NaN meets an operation that could trap.
        const auto* from = static_cast<const float*>(v.values);
        auto* to = reinterpret_cast<double*>(block);
        for (std::size_t k = 0; k < rows * n; ++k)
            to[k] = sys::isFinite(from[k]) || sys::isInfinite(from[k]) ? static_cast<double>(from[k])
                                                                         : std::numeric_limits<double>::quiet_NaN();
    }
    std::size_t missing = 0;
    // The index returned counts within the block; noBadValue means that every value was taken.
    const std::size_t bad = arranger.arrange(block, rows, missing);
    if (bad != noBadValue) {
        const auto [badLat, badLon] = arranger.positionOf(0, bad);
        refuse("the value of " + v.description + " at latitude " + shortestNumber(badLat) + ", longitude " +
               shortestNumber(badLon) + " is infinite, or too large to unpack");
    }
    g.missingCount = missing + arranger.seamMissing();
    return g;
}

} // namespace

DataGrid dataGridFromLattice(int unit, const LatticeValues& v) {
    try {
        return gridFromLattice(unit, v);
    } catch (IoError& e) {
        // The exception is caught by reference, so the plain throw below passes on this same
        // object with the mark set.
        e.aboutValues = true;   // every refusal here is of the values
        throw;
    }
}

} // namespace lf::pymod
