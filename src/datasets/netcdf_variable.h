#pragma once
// One netCDF variable as its readers take it.
#include <string>

#include "datasets/lattice_values.h"
#include "datasets/netcdf_file.h"

namespace lf::netcdf {

// The open file, the variable's id and its name as messages quote it, how its
// stored values lie on the grid's lattice, and how they unpack.
struct VariableRead {
    const Reader& r;
    int var;
    const std::string& theVar;
    const Layout& l;
    const Unpacking& u;
};

} // namespace lf::netcdf
