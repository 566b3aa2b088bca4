#pragma once
#include <vector>

#include "common/data_grid.h"
#include "common/grid_cell.h"
#include "common/units.h"
#include "datasets/area_sums.h"
#include "datasets/value_summary.h"

namespace lf {

// Reads the gridded dataset of a unit (connected on first use), whatever the
// file is: a netCDF file (told by its first bytes; "FILE?VAR" names the
// variable), a GeoTIFF (its first bytes too; band 1, through GDAL) or the
// program's text format. The summary of the values read, with
// the cuts that summary holds, is left in summary.
// With points, a netCDF dataset or a GeoTIFF is held in part: only the values
// the samples at those points take (see readNetcdfDataGrid), which the summary then
// describes; a text dataset is read whole either way, as its format has no
// index to find values by.
//
// With area, the sums of the values over the nodes' parts are left in sums
// as well: a netCDF dataset with points is then read in bands, each added to
// the sums as it is read, and held in part for the points; any other is
// read whole (points set aside) and summed after.
DataGrid readDataset(Units& io, int unit, ValueSummary& summary, const std::vector<SamplePoint>* points = nullptr,
                     const AreaRequest* area = nullptr, std::vector<PartSum>* sums = nullptr);

} // namespace lf
