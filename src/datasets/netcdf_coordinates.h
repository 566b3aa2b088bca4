#pragma once
// The latitude and longitude coordinates of a netCDF variable: which they
// are (nothing read yet), then their values as the layout of the grid.
#include <string>
#include <vector>

#include "datasets/lattice_values.h"
#include "datasets/netcdf_file.h"

namespace lf::netcdf {

// The two coordinates of the variable, latitude first, both in degrees, a
// lattice that can be held; or the refusal. Their values are not read yet.
struct Coordinates {
    Coordinate lat, lon;
};
Coordinates coordinatesOf(const Reader& r, const std::vector<int>& dims, const std::string& theVar);

// The layout from the coordinates' values, which must be degrees, evenly spaced.
Layout layoutOf(const Reader& r, const Coordinates& c, const std::string& name);

// Refuses the value at the file's row and column (0-based) of the variable:
// infinite, or too large to unpack.
[[noreturn]] void refuseUnusableValue(const Reader& r, const std::string& theVar, const Layout& l,
                                      std::size_t fileRow, std::size_t fileColumn);

} // namespace lf::netcdf
