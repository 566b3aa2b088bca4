#pragma once
// Reading only the values of a netCDF variable that a run's samples take.
#include <cstdint>
#include <string>
#include <vector>

#include "common/data_grid.h"
#include "datasets/netcdf_variable.h"

namespace lf::netcdf {

// Reads the values at the grid indices wanted (ascending, each once) into a
// grid held in part: the stored blocks that hold them are read (the chunks of
// a chunked variable, runs of the rows of a contiguous one), and of each block
// only the wanted values are kept, after the same checks a whole read makes.
// The values are the ones a whole read would hold, bit for bit.
void readVariableInPart(const VariableRead& v, std::vector<std::uint64_t> wanted, DataGrid& g);

} // namespace lf::netcdf
