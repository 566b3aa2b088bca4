#pragma once
#include "common/data_grid.h"
#include "common/units.h"

namespace lf {

// Reads one gridded dataset file from the unit (connected on first use):
// two header lines, then nLat x nLon values from north to south.
DataGrid readDataGrid(Units& io, int unit);

// 1 (travel-time anomalies) when the values that are not missing span less
// than 100, else 2 (boundary depths); 1 for a grid without such values.
int mantleGridKindOf(const DataGrid& g);

} // namespace lf
