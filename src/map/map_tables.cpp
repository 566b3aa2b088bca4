/*
 * Turns the drawing's points, triangles and polylines into plain text, in the order the surface
 * holds them. That order matters, since triangle records refer to points by position. Each table
 * grows in one string, whose reserve is only an estimate of the final size.
 */
#include "map/map_tables.h"

#include <cmath>
#include <cstdio>

namespace lf::map {
namespace {

// Values rounded to the six decimals written, so that a value a rounding
// error below zero is written as 0, not -0.
double six(double v) { return std::round(v * 1e6) / 1e6 + 0.0; }

// The record must fit in 63 characters, because n is the full length even when the text was cut.
void appendf(std::string& s, const char* format, double a, double b) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, format, a, b);
    s.append(buf, static_cast<std::size_t>(n));
}

} // namespace

std::string pointTable(const DrawSurface& s, const std::vector<double>& nodeValues) {
    std::string t;
    t.reserve(s.points.size() * 36);
    char buf[96];
    for (const DrawPoint& p : s.points) {
        double v = 0;
        // A zero weight skips the lookup, so the node number beside it is not used as an index.
        for (int k = 0; k < 3; ++k)
            if (p.weight[static_cast<std::size_t>(k)] != 0.0)
                v += p.weight[static_cast<std::size_t>(k)] * nodeValues[static_cast<std::size_t>(p.node[static_cast<std::size_t>(k)])];
        // Adding 0.0 turns a value of -0 into 0.
        const int n = std::snprintf(buf, sizeof buf, "%.6f %.6f %.6g\n", six(p.lon), six(p.lat), v + 0.0);
        t.append(buf, static_cast<std::size_t>(n));
    }
    return t;
}

std::string triangleTable(const DrawSurface& s) {
    std::string t;
    t.reserve(s.triangles.size() * 20);
    char buf[48];
    for (const auto& tri : s.triangles) {
        const int n = std::snprintf(buf, sizeof buf, "%d %d %d\n", tri[0], tri[1], tri[2]);
        t.append(buf, static_cast<std::size_t>(n));
    }
    return t;
}

std::string lineTable(const std::vector<Polyline>& lines) {
    std::string t;
    t.reserve(lines.size() * 56);
    for (const Polyline& l : lines) {
        t += ">\n";
        for (const auto& p : l) appendf(t, "%.6f %.6f\n", six(p[0]), six(p[1]));
    }
    return t;
}

} // namespace lf::map
