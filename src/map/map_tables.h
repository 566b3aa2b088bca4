#pragma once
#include <string>
#include <vector>

#include "map/map_geometry.h"

namespace lf::map {

// The text tables handed to gmt.

// One record per point: "lon lat value", the value in the map's unit
// (nodeValues indexed by node index, entry 0 unused).
std::string pointTable(const DrawSurface& s, const std::vector<double>& nodeValues);

// One record per triangle: three point numbers counted from 0.
std::string triangleTable(const DrawSurface& s);

// One segment per polyline, each opened by a ">" record.
std::string lineTable(const std::vector<Polyline>& lines);

} // namespace lf::map
