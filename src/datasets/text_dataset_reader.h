#pragma once
#include "common/data_grid.h"
#include "common/units.h"
#include "datasets/value_summary.h"

namespace lf {

// Reads one gridded dataset file from the unit (connected on first use):
// two header lines, then nLat x nLon values from north to south. When summary
// is given, the summary of the values read (with the cuts it holds) is left
// in it.
DataGrid readDataGrid(Units& io, int unit, ValueSummary* summary = nullptr);

} // namespace lf
