#pragma once
// Gridded datasets written as netCDF files with the netCDF library, for the
// example, the tests and the benchmarks.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "lib/dataset_generator.h"

namespace lf::tools {

// The kinds of netCDF file.
enum class NetcdfKind { Netcdf4, Classic, Offset64, Cdf5 };

// The value types a variable may have.
enum class NetcdfType { Byte, Short, Int, Float, Double };

// A coordinate variable: a dimension of the same name and its values.
struct NetcdfAxis {
    std::string name;
    std::vector<double> values;
    std::string units;   // no attribute when empty
};

struct NetcdfVariable {
    std::string name = "z";
    std::vector<std::string> dims;   // names of axes, slowest first
    NetcdfType type = NetcdfType::Double;
    std::vector<double> values;      // in file order, last dimension fastest; converted to type
    std::vector<std::pair<std::string, double>> numbers;   // numeric attributes, written in the variable's type
                                                           // for _FillValue and missing_value, as double otherwise
    std::string units;
};

struct NetcdfFile {
    NetcdfKind kind = NetcdfKind::Netcdf4;
    std::vector<NetcdfAxis> axes;
    std::vector<NetcdfVariable> variables;
    std::vector<std::pair<std::string, double>> globals;   // numeric global attributes
    int deflate = 0;                     // netCDF-4: deflate level of the variables (0 = none)
    std::vector<std::size_t> chunks;     // netCDF-4: chunk sizes of the variables (empty = the library's)
};

// Writes the file; throws std::runtime_error naming the file and the library's
// error when it cannot.
void writeNetcdfFile(const std::string& path, const NetcdfFile& f);

// How writeNetcdfDataset lays out a synthetic dataset.
struct NetcdfLayout {
    NetcdfKind kind = NetcdfKind::Netcdf4;
    bool pixel = false;      // cell registration: nodes at the centres of cells of the request's lattice
    bool southUp = true;     // rows stored from south to north, the usual order
    int deflate = 0;
    std::size_t chunk = 0;   // netCDF-4: square chunks of this side (0 = the library's choice)
    // 0 = the narrowest type that holds the values exactly (16-bit integers for
    // elevations, float for whole metres, double otherwise), else that type.
    bool forceType = false;
    NetcdfType type = NetcdfType::Double;
};

// Writes the dataset of the request (the same values the text format holds,
// where unknown ages are NaN) as a netCDF file with lon and lat coordinates.
// With values (the request's own lattice, the northern row first, as the text
// format holds them; not with a cell-registered layout) those are written
// instead of the synthetic fields.
void writeNetcdfDataset(const std::string& path, const DatasetRequest& r, const NetcdfLayout& layout = {},
                        const std::vector<double>* values = nullptr);

} // namespace lf::tools
