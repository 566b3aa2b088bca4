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

// Travel-time anomalies when the values that are not missing span less than
// 100, else boundary depths; travel-time anomalies for a grid without such
// values. From the summary of the values, or from the values themselves.
MantleKind mantleKindOf(const ValueSummary& values);
MantleKind mantleGridKindOf(const DataGrid& g);

} // namespace lf
