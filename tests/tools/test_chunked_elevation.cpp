// make_chunked_elevation: the chunks it compresses itself and writes whole
// make a netCDF-4 file that the netCDF library reads as it was defined, with
// the same values whether one thread or several compressed them, every edge
// chunk included.
// Labels: e2e
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "support/test_io.h"

namespace lf::test {
namespace {

const std::string tool = std::string(LF_BINARY_DIR) + "/make_chunked_elevation";

ExeResult make(const std::vector<std::string>& args) {
    RunSetup s;
    s.program = tool;
    return runExe(args, s);
}

struct Read {
    std::size_t nLat = 0, nLon = 0, chunks[2] = {0, 0};
    int storage = -1, shuffle = -1, deflate = -1, level = -1;
    short fill = 0;
    double nodeOffset = 0;
    std::vector<double> lat, lon;
    std::vector<short> z;
};

Read readBack(const std::string& path) {
    Read r;
    int id = -1, z = -1, latVar = -1, lonVar = -1, dims[2];
    EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &id), NC_NOERR) << path;
    EXPECT_EQ(nc_inq_varid(id, "z", &z), NC_NOERR);
    nc_inq_vardimid(id, z, dims);
    nc_inq_dimlen(id, dims[0], &r.nLat);
    nc_inq_dimlen(id, dims[1], &r.nLon);
    nc_inq_var_chunking(id, z, &r.storage, r.chunks);
    nc_inq_var_deflate(id, z, &r.shuffle, &r.deflate, &r.level);
    nc_get_att_short(id, z, "_FillValue", &r.fill);
    nc_get_att_double(id, NC_GLOBAL, "node_offset", &r.nodeOffset);
    nc_inq_varid(id, "lat", &latVar);
    nc_inq_varid(id, "lon", &lonVar);
    r.lat.resize(r.nLat), r.lon.resize(r.nLon), r.z.resize(r.nLat * r.nLon);
    EXPECT_EQ(nc_get_var_double(id, latVar, r.lat.data()), NC_NOERR);
    EXPECT_EQ(nc_get_var_double(id, lonVar, r.lon.data()), NC_NOERR);
    EXPECT_EQ(nc_get_var_short(id, z, r.z.data()), NC_NOERR);
    nc_close(id);
    return r;
}

TEST(ChunkedElevation, ReadsBackAsDefinedWithTheSameValuesOnOneThreadOrSeveral) {
    TempDir dir;
    // 2 cells to the degree in chunks of 64: 360 x 720 values, the last row and
    // column of chunks partly outside the grid.
    std::vector<std::vector<short>> values;
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        const std::string path = dir.file(std::string("z") + threads + ".nc");
        const ExeResult run =
            make({"--out", path, "--cells-per-degree", "2", "--chunk", "64", "--level", "3", "--threads", threads});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const Read r = readBack(path);
        EXPECT_EQ(r.nLat, 360u);
        EXPECT_EQ(r.nLon, 720u);
        EXPECT_EQ(r.storage, NC_CHUNKED);
        EXPECT_EQ(r.chunks[0], 64u);
        EXPECT_EQ(r.chunks[1], 64u);
        EXPECT_EQ(r.shuffle, 1);
        EXPECT_EQ(r.deflate, 1);
        EXPECT_EQ(r.level, 3);
        EXPECT_EQ(r.fill, -32768);
        EXPECT_EQ(r.nodeOffset, 1.0);
        ASSERT_EQ(r.lat.size(), 360u);
        ASSERT_EQ(r.lon.size(), 720u);
        EXPECT_EQ(r.lat.front(), -89.75);
        EXPECT_EQ(r.lat.back(), 89.75);
        EXPECT_EQ(r.lon.front(), -179.75);
        EXPECT_EQ(r.lon.back(), 179.75);
        // Every value was written (none is the fill value), within the relief's
        // bounds, with a texture: neighbours differ.
        EXPECT_EQ(std::count(r.z.begin(), r.z.end(), r.fill), 0);
        const auto [lo, hi] = std::minmax_element(r.z.begin(), r.z.end());
        EXPECT_GE(*lo, -11000);
        EXPECT_LE(*hi, 9000);
        EXPECT_LT(*lo, 0);   // sea and land
        EXPECT_GT(*hi, 0);
        std::size_t same = 0;
        for (std::size_t k = 1; k < r.z.size(); ++k) same += r.z[k] == r.z[k - 1] ? 1 : 0;
        EXPECT_LT(same, r.z.size() / 10);
        values.push_back(r.z);
    }
    ASSERT_EQ(values.size(), 2u);
    EXPECT_TRUE(values[0] == values[1]);
}

TEST(ChunkedElevation, UsageErrorsExitTwoAndWriteNothing) {
    TempDir dir;
    const std::string path = dir.file("z.nc");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--out", path, "--cells-per-degree", "0"}, {"--out", path, "--level", "10"},
          {"--out", path, "--threads"}, {"--out", path, "--pixel"}}) {
        const ExeResult run = make(args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

} // namespace
} // namespace lf::test
