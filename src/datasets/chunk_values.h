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

// The values k .. k + n - 1 of a decoded chunk, as toGridValue writes each,
// at into one after the other, or in reverse order when reversed (the last of
// them first). Values held as stored are copied as they are.
void toGridValues(const void* values, std::size_t k, std::size_t n, ElementType from, ValueType to, bool reversed,
                  unsigned char* into);

} // namespace lf::netcdf
