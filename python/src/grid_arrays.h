#pragma once
#include <array>
#include <string>
#include <vector>

#include "fill.h"

namespace lf::pymod {

// A grid given as arrays: node positions (degrees), the elements' corners and
// the fault elements' nodes as 0-based node indices, the dips (degrees, -90..90
// as a file has them) and offsets (m) of the fault elements, the nodes'
// elevation (m) and heat-flow (W/m**2); the last fakeNodes nodes are fake,
// numbered n1000 + k.
struct GridArrays {
    std::string title;
    std::vector<double> lon, lat, elevation, heatFlow;
    std::vector<std::array<int, 3>> triangles;
    std::vector<std::array<int, 4>> faults;
    std::vector<std::array<double, 2>> faultDips;
    std::vector<double> faultOffsets;
    int fakeNodes = 0, n1000 = 0;
};

// The grid the program reads from the .feg file the grid writer makes of the
// arrays: every check of the grid reader applies, with its messages, and the
// grid is exactly what read_grid gives of a file written by write_grid.
GridRecord gridFromArrays(const GridArrays& a);

// Writes a grid as a .feg file by the program's grid writer (replaced only when complete).
void writeGridRecord(const GridRecord& g, const std::string& path);

} // namespace lf::pymod
