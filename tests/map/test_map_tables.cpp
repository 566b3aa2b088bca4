// The tables lithfill-map hands to gmt, from a grid read as lithfill2023 reads
// it: a patch across the date line with fake nodes (numbered from 101, listed
// among the real ones) east of a fault element, elements out of order.
#include "map/map_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "map/gmt_process.h"
#include "map/map_fields.h"
#include "map/map_geometry.h"
#include "map/map_grid.h"
#include "support/test_io.h"

namespace lf::map {
namespace {

const std::string fixtures = std::string(LF_SOURCE_DIR) + "/tests/map/fixtures/";

std::vector<double> mapValues(const MapGrid& m, const char* name) {
    const FieldInfo* f = findField(name);
    std::vector<double> v = m.nodal.*(f->field->member);
    for (double& x : v) x *= f->scale;
    return v;
}

TEST(MapTables, PatchWithFakeNodesAndAFaultMatchTheHandWrittenTables) {
    test::TempDir dir;
    const MapGrid m = readMapGrid(fixtures + "patch.feg");
    const MapFrame frame = chooseFrame(m.grid);
    EXPECT_FALSE(frame.global);
    // Its own extent, 178 to 182 east (across 180) and 0 to 4 north, with
    // the least margin of half a degree.
    EXPECT_NEAR(frame.west, 177.5, 1e-9);
    EXPECT_NEAR(frame.east, 182.5, 1e-9);
    EXPECT_NEAR(frame.south, -0.5, 1e-9);
    EXPECT_NEAR(frame.north, 4.5, 1e-9);
    EXPECT_TRUE(frame.mercator);

    const DrawSurface s = buildSurface(m.grid, frame);
    EXPECT_EQ(pointTable(s, mapValues(m, "heat-flow")), test::readFile(fixtures + "patch-points-heat-flow.txt"));
    EXPECT_EQ(pointTable(s, mapValues(m, "cooling_curvature")),
              test::readFile(fixtures + "patch-points-cooling-curvature.txt"));
    EXPECT_EQ(triangleTable(s), test::readFile(fixtures + "patch-triangles.txt"));
    EXPECT_EQ(lineTable(meshLines(m.grid, frame)), test::readFile(fixtures + "patch-mesh.txt"));
    EXPECT_EQ(lineTable(faultLines(m.grid, frame)), test::readFile(fixtures + "patch-faults.txt"));
}

} // namespace
} // namespace lf::map
