#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/grid_cell.h"
#include "common/run_errors.h"
#include "datasets/netcdf_reader.h"

namespace lf::test {

// The run-time error the netCDF reader gives for the file read as unit 3 (for
// the sample points given, or whole), checked to name that unit and file;
// "not refused" when it reads the file. With area as well, read in bands for
// the sums over its parts.
inline std::string netcdfRefusalOf(const std::string& path, const std::vector<SamplePoint>* points = nullptr,
                                   const AreaRequest* area = nullptr) {
    try {
        std::vector<PartSum> sums;
        readNetcdfDataGrid(3, path, "", points, nullptr, area, &sums);
    } catch (const IoError& e) {
        EXPECT_EQ(e.unit, 3);
        EXPECT_EQ(e.file, path);
        return e.what_;
    }
    return "not refused";
}

} // namespace lf::test
