/*
 * Finds the cell of each point and gathers its four corner indices, two neighbours in each of two
 * adjacent rows.
 */
#include "datasets/sampled_corners.h"

#include <algorithm>

namespace lf {

std::vector<std::uint64_t> sampledCorners(const DataGrid& frame, const std::vector<SamplePoint>& points) {
    std::vector<std::uint64_t> corners;
    corners.reserve(points.size() * 4);
    for (const SamplePoint& p : points) {
        const GridCell c = cellOfPoint(frame, p.lon, p.lat);
        const std::uint64_t k11 = frame.indexOf(c.i, c.j), k21 = frame.indexOf(c.i + 1, c.j);
        corners.insert(corners.end(), {k11, k11 + 1, k21, k21 + 1});
    }
    // Points in the same or adjoining cells repeat corners, and unique drops only adjacent
    // repeats.
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    return corners;
}

} // namespace lf
