#pragma once
// The values of a decoded chunk in the type a grid holds them.
#include <cstddef>

#include "common/data_grid.h"
#include "datasets/chunked_variable.h"

namespace lf::netcdf {

// Writes the k-th element of a decoded chunk's values, of type from, at into
// as the grid's type to holds it: the conversion the netCDF library makes when
// it reads the variable as short, float or double. A floating-point NaN is
// written as a quiet NaN without converting it, so that no signalling NaN
// meets an operation that could trap.
void toGridValue(const void* values, std::size_t k, ElementType from, ValueType to, unsigned char* into);

} // namespace lf::netcdf
