#include "datasets/registration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "datasets/netcdf_reader.h"
#include "lib/netcdf_writer.h"
#include "support/test_io.h"

namespace lf {
namespace {

// The coordinates of n nodes from first by step, as a file stores them
// (float coordinates as float).
Spacing axis(double first, double step, int n, bool asFloat = false) {
    auto stored = [&](double v) { return asFloat ? static_cast<double>(static_cast<float>(v)) : v; };
    const double a = stored(first), b = stored(first + step * (n - 1));
    return {a, b, (b - a) / (n - 1)};
}

TEST(Registration, ToldByTheCoordinatesAndByNodeOffset) {
    struct Case {
        const char* what;
        Spacing lat, lon;
        std::optional<double> nodeOffset;
        const char* label;
        bool check;
    };
    const double arcMinute = 1.0 / 60;
    const std::vector<Case> cases = {
        // Cell-centred global grids without node_offset, as ETOPO-style and
        // netCDF-3 files come: the first latitude is -89.99167, not -90.
        {"1' cells, float coordinates", axis(-90 + arcMinute / 2, arcMinute, 10800, true),
         axis(-180 + arcMinute / 2, arcMinute, 21600, true), std::nullopt, "pixel", false},
        {"15\" cells, float coordinates", axis(-90 + 1.0 / 480, 1.0 / 240, 43200, true),
         axis(-180 + 1.0 / 480, 1.0 / 240, 86400, true), std::nullopt, "pixel", false},
        {"1 degree cells", axis(-89.5, 1, 180), axis(-179.5, 1, 360), std::nullopt, "pixel", false},
        {"1 degree cells, north first, lon 0..360", axis(89.5, -1, 180), axis(0.5, 1, 360), std::nullopt, "pixel", false},
        // On 2 degrees the nodes of cells are whole degrees too: bounds at the poles tell them.
        {"2 degree cells", axis(-89, 2, 90), axis(-179, 2, 180), std::nullopt, "pixel", false},
        {"a regional grid of cells", axis(30.25, 0.5, 20), axis(10.25, 0.5, 40), std::nullopt, "pixel", false},
        // Gridline grids.
        {"1 degree nodes", axis(-90, 1, 181), axis(-180, 1, 361), std::nullopt, "gridline", false},
        {"2 degree nodes", axis(-90, 2, 91), axis(0, 2, 180), std::nullopt, "gridline", false},
        {"1' nodes, float coordinates", axis(-90, arcMinute, 10801, true), axis(-180, arcMinute, 21601, true),
         std::nullopt, "gridline", false},
        {"a regional grid of nodes", axis(30.25, 0.5, 20), axis(10, 0.5, 40), std::nullopt, "gridline", false},
        // node_offset agreeing, and disagreeing with the coordinates.
        {"cells, node_offset 1", axis(-89.5, 1, 180), axis(-179.5, 1, 360), 1.0, "pixel", false},
        {"nodes, node_offset 0", axis(-90, 1, 181), axis(-180, 1, 361), 0.0, "gridline", false},
        {"cells, node_offset 0", axis(-89.5, 1, 180), axis(-179.5, 1, 360), 0.0, "pixel", true},
        {"nodes, node_offset 1", axis(-90, 1, 181), axis(-180, 1, 361), 1.0, "pixel", true},
    };
    for (const Case& c : cases) {
        const Registration r = registrationOf(c.lat, c.lon, c.nodeOffset);
        EXPECT_EQ(r.label, c.label) << c.what;
        EXPECT_EQ(!r.check.empty(), c.check) << c.what << ": " << r.check;
        if (c.check) {
            EXPECT_NE(r.check.find("node_offset = " + std::string(*c.nodeOffset == 1.0 ? "1" : "0")), std::string::npos)
                << r.check;
            EXPECT_NE(r.check.find("latitudes "), std::string::npos) << r.check;
        }
    }
}

// The netCDF reader labels a cell-centred file without node_offset "pixel",
// and a disagreeing node_offset gives the grid a check; the nodes stand
// where the coordinates say either way.
TEST(Registration, TheNetcdfReaderTakesItFromTheCoordinates) {
    test::TempDir dir;
    tools::NetcdfFile f;
    std::vector<double> lat, lon;
    for (int k = 0; k < 18; ++k) lat.push_back(-85 + 10 * k);
    for (int k = 0; k < 36; ++k) lon.push_back(-175 + 10 * k);
    f.axes = {{"lat", lat, "degrees_north"}, {"lon", lon, "degrees_east"}};
    tools::NetcdfVariable z;
    z.dims = {"lat", "lon"};
    z.values.assign(lat.size() * lon.size(), 1.0);
    f.variables = {z};
    const std::string plain = dir.file("cells.nc");
    tools::writeNetcdfFile(plain, f);
    const DataGrid g = readNetcdfDataGrid(3, plain, "");
    EXPECT_EQ(g.registration, "pixel");
    EXPECT_TRUE(g.readerChecks.empty());
    EXPECT_EQ(g.latMax, 85);
    f.globals = {{"node_offset", 0}};
    const std::string said = dir.file("cells-node-offset-0.nc");
    tools::writeNetcdfFile(said, f);
    const DataGrid h = readNetcdfDataGrid(3, said, "");
    EXPECT_EQ(h.registration, "pixel");
    ASSERT_EQ(h.readerChecks.size(), 1u);
    EXPECT_NE(h.readerChecks[0].find("node_offset = 0"), std::string::npos);
    EXPECT_EQ(h.latMax, g.latMax);
}

} // namespace
} // namespace lf
