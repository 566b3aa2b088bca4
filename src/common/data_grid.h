#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace lf {

// One gridded dataset on a regular longitude-latitude lattice. Rows run from
// north (row 1, at latMax) to south, columns from west (column 1, at lonMin) to
// east. The values are allocated once at their exact size when the file is read.
struct DataGrid {
    double lonMin = 0, dLon = 0, lonMax = 0;
    int nLon = 0;
    double latMin = 0, dLat = 0, latMax = 0;
    int nLat = 0;
    std::unique_ptr<double[]> values;  // nLat x nLon, row-major, column index fastest

    // Where the grid came from, for reports about it.
    int unit = 0;
    std::string file;

    // value(i, j), i = 1..nLat, j = 1..nLon.
    double value(int i, int j) const {
        return values[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nLon) +
                      static_cast<std::size_t>(j - 1)];
    }
    std::size_t count() const {
        return nLat > 0 && nLon > 0 ? static_cast<std::size_t>(nLat) * static_cast<std::size_t>(nLon) : 0;
    }
};

} // namespace lf
