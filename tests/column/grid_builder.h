#pragma once
// Small in-memory datasets for the column-model tests.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "common/data_grid.h"

namespace lf::test {

// A grid of nLat rows from latMax southward and nLon columns from lonMin
// eastward, values row by row from the north-west corner.
inline DataGrid makeGrid(double lonMin, double dLon, int nLon, double latMax, double dLat, int nLat,
                         const std::vector<double>& values, int unit = 3,
                         const std::string& file = "grid.dat") {
    DataGrid g;
    g.lonMin = lonMin;
    g.dLon = dLon;
    g.nLon = nLon;
    g.lonMax = lonMin + (nLon - 1) * dLon;
    g.latMax = latMax;
    g.dLat = dLat;
    g.nLat = nLat;
    g.latMin = latMax - (nLat - 1) * dLat;
    const std::size_t n = g.count();
    g.values = lf::zeroedDataValues(lf::ValueType::Float64, n > 0 ? n : 1);
    for (std::size_t k = 0; k < n && k < values.size(); ++k) g.values.float64()[k] = values[k];
    g.unit = unit;
    g.file = file;
    return g;
}

// The same value everywhere on the globe.
inline DataGrid constantGrid(double v) { return makeGrid(-180, 360, 2, 90, 180, 2, {v, v, v, v}); }

} // namespace lf::test
