// How a whole-Earth map draws elements that cross its edge meridian or go
// round a pole: cut and drawn whole on both sides, never smeared across.
#include "map/map_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "map/map_grid.h"
#include "support/test_io.h"

namespace lf::map {
namespace {

// Six nodes on two rings at 30 degrees north and south, eight elements: a cap
// round each pole and a band of six between them. The mean longitude is 30,
// so the map's edge meridian (210 east, 150 west) cuts two band elements, the
// two caps, and four sides.
const char* ringGrid =
    "Two rings round the sphere\n"
    "6 6 0 1000 T\n"
    "1    0  30  0 0.06  1  0  0  1\n"
    "2  120  30  0 0.06  2  0  0  1\n"
    "3 -120  30  0 0.06  3  0  0  1\n"
    "4   60 -30  0 0.06  4  0  0  1\n"
    "5  180 -30  0 0.06  5  0  0  1\n"
    "6  -60 -30  0 0.06  6  0  0  1\n"
    "8\n"
    "1 1 2 3\n"
    "2 6 5 4\n"
    "3 1 4 2\n"
    "4 2 4 5\n"
    "5 2 5 3\n"
    "6 3 5 6\n"
    "7 3 6 1\n"
    "8 1 6 4\n"
    "0\n";

double valueAt(const DrawPoint& p, const std::vector<double>& v) {
    double s = 0;
    for (int k = 0; k < 3; ++k) s += p.weight[static_cast<std::size_t>(k)] * v[static_cast<std::size_t>(p.node[static_cast<std::size_t>(k)])];
    return s;
}

TEST(MapGeometry, WholeEarthPiecesTileTheMapWithoutCrossingItsEdge) {
    test::TempDir dir;
    const MapGrid m = readMapGrid(dir.write("rings.feg", ringGrid));
    const MapFrame f = chooseFrame(m.grid);
    ASSERT_TRUE(f.global);
    EXPECT_EQ(f.centre, 30.0);
    EXPECT_EQ(f.west, -150.0);
    EXPECT_EQ(f.east, 210.0);

    const DrawSurface s = buildSurface(m.grid, f);
    // The crust column holds the node number: a point's value tells where
    // its weights put it.
    const std::vector<double>& crust = m.nodal.zMNode;
    double area = 0;
    for (const auto& t : s.triangles) {
        const DrawPoint &a = s.points[static_cast<std::size_t>(t[0])], &b = s.points[static_cast<std::size_t>(t[1])],
                        &c = s.points[static_cast<std::size_t>(t[2])];
        for (const DrawPoint* p : {&a, &b, &c}) {
            EXPECT_GT(p->lon, f.west);
            EXPECT_LT(p->lon, f.east);
            EXPECT_LE(std::abs(p->lat), 90.0);
            double wsum = 0;
            for (const double w : p->weight) {
                EXPECT_GE(w, -1e-12);
                wsum += w;
            }
            EXPECT_NEAR(wsum, 1.0, 1e-12);
        }
        // No drawn triangle reaches across the map: the widest element spans
        // 120 degrees of longitude.
        const double lo = std::min({a.lon, b.lon, c.lon}), hi = std::max({a.lon, b.lon, c.lon});
        EXPECT_LE(hi - lo, 120.0 + 1e-9);
        area += 0.5 * std::abs((b.lon - a.lon) * (c.lat - a.lat) - (c.lon - a.lon) * (b.lat - a.lat));
    }
    // The pieces tile the whole map, 360 by 180 degrees, but for the slivers
    // left at its edge: nothing is lost, nothing drawn twice.
    EXPECT_NEAR(area, 360.0 * 180.0, 0.01);

    // Where a piece meets the map's edge, the value is that of its element's
    // plane there: on the side 3-5 halfway (lat 0), on the sides 2-3 (lat 30)
    // and 6-5 (lat -30) a quarter of the way from 3 and from 6, and at the
    // poles the value of a cap's plane, the mean of its three alike corners.
    const std::map<double, double> atEdge = {{-90.0, 5.0}, {-30.0, 5.25}, {0.0, 4.0}, {30.0, 2.75}, {90.0, 2.0}};
    std::map<double, int> seen;
    for (const DrawPoint& p : s.points) {
        if (std::abs(p.lon - f.west) > 1e-4 && std::abs(p.lon - f.east) > 1e-4) continue;
        const auto it = std::find_if(atEdge.begin(), atEdge.end(), [&](const auto& e) { return std::abs(e.first - p.lat) < 1e-4; });
        ASSERT_NE(it, atEdge.end()) << "a point on the edge at latitude " << p.lat;
        EXPECT_NEAR(valueAt(p, crust), it->second, 1e-5) << "at latitude " << p.lat;
        ++seen[it->first];
    }
    EXPECT_EQ(seen.size(), atEdge.size());
    // The poles are reached all along the map's top and bottom edges.
    for (const double pole : {-90.0, 90.0}) {
        double lo = 1e9, hi = -1e9;
        for (const DrawPoint& p : s.points)
            if (p.lat == pole) lo = std::min(lo, p.lon), hi = std::max(hi, p.lon);
        EXPECT_NEAR(lo, f.west, 1e-4);
        EXPECT_NEAR(hi, f.east, 1e-4);
    }
}

TEST(MapGeometry, LinesAreCutAtTheEdgeMeridian) {
    test::TempDir dir;
    const MapGrid m = readMapGrid(dir.write("rings.feg", ringGrid));
    const MapFrame f = chooseFrame(m.grid);
    const auto lines = meshLines(m.grid, f);
    // Twelve sides; those from 2 to 3 (120 to 240 east), 5 to 6 (180 to 300)
    // and 3 to 5 (240 to 180) cross 210 east and are drawn as two pieces.
    EXPECT_EQ(lines.size(), 15u);
    for (const Polyline& l : lines) {
        ASSERT_EQ(l.size(), 2u);
        for (const auto& p : l) {
            EXPECT_GT(p[0], f.west);
            EXPECT_LT(p[0], f.east);
        }
        EXPECT_LT(std::abs(l[1][0] - l[0][0]), 180.0);
    }
}

} // namespace
} // namespace lf::map
