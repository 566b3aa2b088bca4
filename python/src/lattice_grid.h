#pragma once
#include <span>
#include <string>
#include <vector>

#include "common/data_grid.h"

namespace lf::pymod {

// Values on a regular longitude-latitude lattice held in memory: rows along
// lat, columns along lon, row-major, of type type; in any order of rows and
// columns the netCDF reader takes (south to north, east to west). NaN marks a
// missing value.
struct LatticeValues {
    ValueType type = ValueType::Float64;
    const void* values = nullptr;
    std::span<const double> lat, lon;
    std::string units;         // the units the values say they are in, if any
    std::vector<std::string> lengthOneDimensions;   // dimensions of length 1 set aside before
    std::string description;   // what they are, as the start of a sentence ("the DataArray \"z\"")
};

// The DataGrid of unit's dataset made from the values as the netCDF reader
// makes one from a file: turned round to rows from north to south and columns
// from west to east, the first column repeated at the east end of a grid
// around the whole circle, NaNs missing, declared units read and converted
// to the role's unit as the reader converts them. Lattices the reader refuses are
// refused with its words, in an IoError about values (aboutValues) whose file
// is "<description>".
DataGrid dataGridFromLattice(int unit, const LatticeValues& v);

} // namespace lf::pymod
