#pragma once
#include <array>
#include <string>
#include <vector>

#include "common/finite_element_grid.h"

namespace lf::map {

// Where and how a grid is drawn. Longitudes are unwrapped into the strip
// [west, east] of 360 degrees (global) or the grid's own extent (regional).
struct MapFrame {
    bool global = true;
    double centre = 0;                  // central meridian, degrees east
    double west = -180, east = 180;     // the map's longitudes (regional: with the margin)
    double south = -90, north = 90;
    bool mercator = false;              // regional: Mercator, else equidistant cylindrical
};

// A global grid (its elements cover half the sphere or more) gets a whole-Earth
// map centred on the mean longitude of its nodes, rounded to a degree; a
// regional grid a map of its own extent with a margin of a tenth of it on every
// side (at least half a degree), and at least a quarter as high as it is wide.
MapFrame chooseFrame(const FiniteElementGrid& g);

// A point the map draws: a position, and its value as a weighted sum of up to
// three node values (node indices; weights sum to 1).
struct DrawPoint {
    double lon = 0, lat = 0;
    std::array<int, 3> node{0, 0, 0};
    std::array<double, 3> weight{1, 0, 0};
};

// The surface of the grid as the map draws it: points 0..numNod-1 are the
// nodes (index i at point i-1, their longitudes in the frame's strip), then the
// points that pieces of split elements need. Each triangle names three points.
// An element that crosses the map's edge meridian is cut there and drawn on
// both sides; an element around a pole is drawn as bands reaching the pole.
struct DrawSurface {
    std::vector<DrawPoint> points;
    std::vector<std::array<int, 3>> triangles;
};

DrawSurface buildSurface(const FiniteElementGrid& g, const MapFrame& frame);

// Polylines in map longitudes, cut where they cross the map's edge meridian.
using Polyline = std::vector<std::array<double, 2>>;

// Every element side once (in order of first use by elements 1..numEl).
std::vector<Polyline> meshLines(const FiniteElementGrid& g, const MapFrame& frame);

// Each fault element as its trace: from the middle of its n1-n4 end to the
// middle of its n2-n3 end.
std::vector<Polyline> faultLines(const FiniteElementGrid& g, const MapFrame& frame);

} // namespace lf::map
