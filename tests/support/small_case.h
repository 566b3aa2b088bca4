#pragma once
// A small complete case for whole runs: a parameter file, an octahedral grid
// covering the sphere, and five coarse global datasets.
#include <string>
#include <vector>

#include "common/finite_element_grid.h"
#include "common/nodal_fields.h"
#include "support/test_io.h"

namespace lf::test {

struct SmallCase {
    std::string log, params, grid, elevation, heatFlow, age, crust, mantle, output;
    // The nine file names in the order the program asks for them.
    std::vector<std::string> args() const {
        return {log, params, grid, elevation, heatFlow, age, crust, mantle, output};
    }
};

// Writes the case into dir; the datasets have the given spacing in degrees.
SmallCase writeSmallCase(const TempDir& dir, double spacing = 10.0);

// Writes a grid held in memory as a .feg file in dir, through the program's own
// writer, and returns the file's path.
std::string writeFegFile(const TempDir& dir, const std::string& name, const FiniteElementGrid& grid,
                         const NodalFields& nodal);

// A global dataset with values f(lon, lat) at the given spacing.
std::string globalDataset(double spacing, double (*f)(double lon, double lat));

} // namespace lf::test
