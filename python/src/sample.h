#pragma once
// A dataset read once for repeated use, and one dataset sampled at points by
// the program's own rule.
#include <cstddef>
#include <string>

#include "fill.h"

namespace lf::pymod {

// The dataset file of path (text or netCDF, "FILE?VAR" too) read whole by the
// program's dataset reader on unit datasetUnit (which names it in messages),
// as the values in memory of a DatasetSource that keeps the path.
DatasetSource readDatasetOnce(const std::string& path, int datasetUnit);

// The values of the dataset at n points (degrees) as the node loop samples
// them: bilinear in the cell holding the point, edge cells held, unknown
// corners left out while the known ones weigh at least half. With ageRule,
// ages of 200 Ma or more count as unknown too, as they do for the seafloor
// age. A point with no usable value gets NaN. out holds n values.
void samplePoints(const DataGrid& g, const double* lon, const double* lat, std::size_t n, bool ageRule, double* out);

} // namespace lf::pymod
