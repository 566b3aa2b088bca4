#pragma once
#include "common/data_grid.h"
#include "datasets/value_summary.h"

namespace lf {

// The span of the mantle dataset's values at which the run takes them as
// boundary depths (kind 2) rather than S-wave travel-time anomalies (kind 1).
inline constexpr double mantleKindSpan = 100.0;

// Travel-time anomalies when the values that are not missing span less than
// mantleKindSpan, else boundary depths; travel-time anomalies for a grid
// without such values. From the summary of the values, or from the values
// themselves.
MantleKind mantleKindOf(const ValueSummary& values);
MantleKind mantleGridKindOf(const DataGrid& g);

} // namespace lf
