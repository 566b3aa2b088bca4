// A netCDF variable with dimensions of length 1 besides latitude and
// longitude (a band, a time) is read as the 2-D variable it holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/grid_cell.h"
#include "datasets/dataset_notes.h"
#include "datasets/netcdf_reader.h"
#include "lib/netcdf_writer.h"
#include "netcdf_refusal.h"
#include "support/test_io.h"

namespace lf {
namespace {

using tools::NetcdfFile;

// z on lat and lon (north first, 10 degrees), with extra dimensions around
// them as dims gives them, each extra one of the length given.
NetcdfFile withDimensions(const std::vector<std::string>& dims, std::size_t extraLength = 1, int deflate = 0,
                          std::vector<std::size_t> chunks = {}) {
    // The axes have 19 latitudes, 90 down to -90, and 36 longitudes, -180 up to 170, so one 2-D
    // plane holds 684 values.
    NetcdfFile f;
    std::vector<double> lat, lon;
    for (int k = 0; k < 19; ++k) lat.push_back(90 - 10 * k);
    for (int k = 0; k < 36; ++k) lon.push_back(-180 + 10 * k);
    f.axes = {{"lat", lat, "degrees_north"}, {"lon", lon, "degrees_east"}};
    // The number of lat-lon planes the variable needs: the product of the extra dimensions'
    // lengths. It stays 1 when there are none or each has length 1, and is 2 for one extra
    // dimension of length 2.
    std::size_t copies = 1;
    for (const std::string& d : dims)
        if (d != "lat" && d != "lon") {
            std::vector<double> v;
            for (std::size_t k = 0; k < extraLength; ++k) v.push_back(static_cast<double>(k + 1));
            f.axes.push_back({d, v, d == "time" ? "days since 2000-01-01" : ""});
            copies *= extraLength;
        }
    tools::NetcdfVariable z;
    z.dims = dims;
    z.type = tools::NetcdfType::Float;
    // The planes vary slowest, which fits dims that name the extra dimensions first. One that
    // comes last, as in lat, lon, band, gives the same order only while its length is 1. With j
    // below 36, i * 100 + j differs in every cell of a plane, so a shifted or transposed read
    // shows up.
    for (std::size_t c = 0; c < copies; ++c)
        for (std::size_t i = 0; i < lat.size(); ++i)
            for (std::size_t j = 0; j < lon.size(); ++j) z.values.push_back(static_cast<double>(i * 100 + j));
    f.variables = {z};
    f.deflate = deflate;
    f.chunks = std::move(chunks);
    return f;
}

// Shape, type and count are compared before the bytes: && stops at the first difference, so memcmp
// runs only when the length taken from a also fits b. Values must agree bit for bit.
bool sameValues(const DataGrid& a, const DataGrid& b) {
    return a.nLat == b.nLat && a.nLon == b.nLon && a.values.type == b.values.type && a.values.count == b.values.count &&
           a.held == b.held &&
           std::memcmp(a.values.bytes.get(), b.values.bytes.get(), a.values.count * bytesPerValue(a.values.type)) == 0;
}

TEST(NetcdfLengthOne, ExtraDimensionsOfLengthOneAreSetAsideAndTheNoteSaysSo) {
    test::TempDir dir;
    std::vector<SamplePoint> points;
    for (double lon = -170; lon < 180; lon += 41)
        for (double lat = -80; lat < 90; lat += 27) points.push_back({lon, lat});
    const std::string flat = dir.file("flat.nc");
    tools::writeNetcdfFile(flat, withDimensions({"lat", "lon"}));
    // The plain 2-D file, read whole and at the 63 points, gives the two grids that every case
    // below must reproduce.
    const DataGrid whole = readNetcdfDataGrid(3, flat, ""), part = readNetcdfDataGrid(3, flat, "", &points);
    struct Case {
        std::vector<std::string> dims;
        int deflate;
        // One chunk length for each entry of dims, in the same order; none leaves the writer's
        // default.
        std::vector<std::size_t> chunks;
        // The names expected in lengthOneDimensions, in the file's order.
        std::vector<std::string> setAside;
    };
    const std::vector<Case> cases = {
        {{"band", "lat", "lon"}, 0, {}, {"band"}},
        {{"time", "lat", "lon"}, 1, {1, 5, 7}, {"time"}},   // deflated chunks
        {{"lat", "lon", "band"}, 0, {}, {"band"}},
        {{"time", "band", "lat", "lon"}, 0, {}, {"time", "band"}},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& d : c.dims) name += d + "_";
        const std::string path = dir.file(name + ".nc");
        tools::writeNetcdfFile(path, withDimensions(c.dims, 1, c.deflate, c.chunks));
        const DataGrid w = readNetcdfDataGrid(3, path, ""), p = readNetcdfDataGrid(3, path, "", &points);
        EXPECT_TRUE(sameValues(w, whole)) << name;
        EXPECT_TRUE(sameValues(p, part)) << name;
        EXPECT_EQ(w.lengthOneDimensions, c.setAside) << name;
        const std::string note = datasetNote(summarizeDataset(w, DatasetRole::Elevation));
        // The text searched for stops at "dimension", so it matches whether one name or several
        // follow.
        EXPECT_NE(note.find("; taken as 2-D: its dimension"), std::string::npos) << note;
        for (const std::string& d : c.setAside) EXPECT_NE(note.find("\"" + d + "\""), std::string::npos) << note;
    }
    EXPECT_EQ(datasetNote(summarizeDataset(whole, DatasetRole::Elevation)).find("taken as 2-D"), std::string::npos);
}

TEST(NetcdfLengthOne, AnExtraDimensionLongerThanOneIsStillRefused) {
    test::TempDir dir;
    const std::string path = dir.file("two-times.nc");
    // Both time steps hold equal values, so the refusal rests on the dimension's length and not on
    // the data.
    tools::writeNetcdfFile(path, withDimensions({"time", "lat", "lon"}, 2));
    const std::string why = test::netcdfRefusalOf(path);
    EXPECT_NE(why.find("has 3 dimensions (\"time\", \"lat\", \"lon\"): make a 2-D map of it first"), std::string::npos) << why;
}

} // namespace
} // namespace lf
