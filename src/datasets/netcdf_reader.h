#pragma once
#include <string>
#include <vector>

#include "common/data_grid.h"
#include "common/grid_cell.h"
#include "datasets/area_sums.h"
#include "datasets/value_summary.h"

namespace lf {

// Reads a gridded dataset from a netCDF file (netCDF-3 classic, 64-bit offset,
// CDF-5 or netCDF-4). The variable is the one named, or, when variable is
// empty, the one 2-D variable whose dimensions have coordinate variables of
// longitude and latitude. Its coordinate values are the grid's nodes: rows
// stored south to north and descending longitudes are turned round, and a
// grid that spans the whole circle without repeating its first column gets
// that column again at its east end. Values are unpacked by scale_factor and
// add_offset; _FillValue, missing_value, the default fill value of the
// variable's type (raw values all three) and NaN are missing values, and so
// is every value of a chunk the file does not store (never written). A signed
// 16-bit or an 8-bit integer variable is held as 16-bit integers, an unpacked
// float variable as float, any other as double (an unsigned 16-bit variable
// too, as its values reach beyond the signed 16-bit range).
//
// Without points the grid is held whole. With points, only the values of the
// corners that sampling at those points takes are read and held (the grid is
// held in part; see DataGrid), from the stored blocks that hold them.
//
// The sizes the file declares are checked against the file's size before any
// coordinate or value is read. Anything the program cannot use as such a grid
// is an IoError naming the unit, the file and the variable.
//
// With summary, the summary of the values held (with the cuts it holds) is
// left there: gathered by the decoding threads when they read the whole
// variable, else in one pass over the values held afterwards.
//
// With area as well as points, every value the nodes' parts reach is read,
// in bands of whole rows (see netcdf_band_read.h), and each band is added to
// the sums over the parts, left in sums, as it is read: the grid is held in
// part, for the samples at the points, and the summary describes every value
// read. The whole variable is never held.
DataGrid readNetcdfDataGrid(int unit, const std::string& path, const std::string& variable,
                            const std::vector<SamplePoint>* points = nullptr, ValueSummary* summary = nullptr,
                            const AreaRequest* area = nullptr, std::vector<PartSum>* sums = nullptr);

} // namespace lf
