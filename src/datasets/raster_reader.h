#pragma once
#include <string>
#include <vector>

#include "common/data_grid.h"
#include "common/grid_cell.h"
#include "datasets/value_summary.h"

namespace lf {

// Reads a gridded dataset from a GeoTIFF through GDAL: band 1, placed by the
// raster's geotransform, with its nodata value as the missing value and its
// scale and offset unpacking the values. The geotransform gives the outer
// edges of the cells; the grid's nodes are the cells' centres (a global 1'
// raster has its nodes at latitudes -89.99167 to 89.99167), which the grid
// records as cell registration ("gridline" for a raster whose values are
// posted at points, AREA_OR_POINT=Point). Rows stored north to south (the
// usual order) and columns east to west are turned round as a netCDF
// variable's are, and a grid around the whole circle gets its first column
// again at its east end. Values are held as a netCDF variable of the same
// type would be: 8- and 16-bit integers as 16-bit, an unpacked float band as
// float, any other as double.
//
// Refused, as an IoError naming the unit, the file and what is wrong: a file
// GDAL cannot open, a raster in a coordinate system that is not geographic
// longitude and latitude in degrees (named), one without a coordinate system
// whose extent is not one of degrees, a rotated or sheared geotransform or
// none, complex values, a scale of 0, a size the file's bytes cannot hold (a
// whole read, before its memory is taken), and a block that the file ends
// before or that GDAL cannot read (its message quoted). GDAL's messages
// become these texts and never reach the console; GDAL runs with the
// floating-point traps held.
//
// Without points the grid is held whole; with points, in part: only the
// blocks (tiles or strips) that hold the corners the samples at those points
// take are read, on every core where they are compressed. With summary, the
// summary of the values held (with the cuts it holds) is left there.
DataGrid readRasterDataGrid(int unit, const std::string& path, const std::vector<SamplePoint>* points = nullptr,
                            ValueSummary* summary = nullptr);

} // namespace lf
