#pragma once
// Reading every value of a netCDF variable into a grid held whole.
#include <string>

#include "common/data_grid.h"
#include "datasets/netcdf_variable.h"
#include "datasets/value_summary.h"

namespace lf::netcdf {

// Allocates the grid's rows x out values and reads them: the chunks of a
// chunked netCDF-4 variable decoded on every core, each put in its place; any
// other variable through the library in blocks of whole rows. The values are
// turned round into the grid's order and checked; the missing values are
// counted in g.missingCount. With summary, the decoding threads also gather
// the summary of the values (with its cuts) while they are in cache, and
// true is returned; false leaves the summary to the caller.
bool readWholeVariable(const VariableRead& v, DataGrid& g, ValueSummary* summary = nullptr);

} // namespace lf::netcdf
