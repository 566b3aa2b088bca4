#pragma once
// Which values of a gridded dataset a run's samples take: the four corners of
// the cell each sampling point falls in, by the sampling rule itself.
#include <cstdint>
#include <vector>

#include "common/data_grid.h"
#include "common/grid_cell.h"

namespace lf {

// The indices (row-major, 0-based, in the grid's order) of the corners the
// points' cells have, ascending and each once. Needs the grid's frame only.
std::vector<std::uint64_t> sampledCorners(const DataGrid& frame, const std::vector<SamplePoint>& points);

} // namespace lf
