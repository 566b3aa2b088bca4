#pragma once
#include <string>

#include "datasets/lattice_values.h"
#include "datasets/netcdf_file.h"

namespace lf::netcdf {

// Unpacking and missing values of the variable, and the narrowest type that
// holds its values exactly. A scale_factor or add_offset that is text, not a
// number, or too large to unpack with is refused, and so is a scale_factor of
// 0, which would make the field constant.
Unpacking unpackingOf(const Reader& r, int var, nc_type type, const std::string& theVar);

} // namespace lf::netcdf
