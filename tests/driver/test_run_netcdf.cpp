// Whole runs of the built program with netCDF datasets: the same nodes and
// values give the same log, console and new grid as text datasets do, and a
// missing value stops the run only where a node needs it.
// Labels: e2e
#include <gtest/gtest.h>

#include <hdf5.h>
#include <netcdf.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "datasets/text_dataset_reader.h"
#include "lib/netcdf_writer.h"
#include "support/small_case.h"
#include "support/stored_chunks.h"
#include "support/test_io.h"

namespace lf::test {
namespace {

const std::string fourEnters = "\n\n\n\n";

// The dataset of a text file as a south-up netCDF-4 file of doubles, with the
// value at (lon, lat) replaced by NaN where hole says so.
// How a dataset is stored: the kind of file, its chunks and deflation.
struct Storage {
    const char* what = "netCDF-4, contiguous";
    tools::NetcdfKind kind = tools::NetcdfKind::Netcdf4;
    std::vector<std::size_t> chunks;
    int deflate = 0;
};

template <class Hole>
std::string asNetcdf(const std::string& textPath, const std::string& ncPath, Hole hole, const Storage& storage = {}) {
    TestIo t;
    t.io.env.fortVars["FORT3"] = textPath;
    const DataGrid g = readDataGrid(t.io, 3);
    tools::NetcdfFile f;
    tools::NetcdfAxis lat{"lat", {}, "degrees_north"}, lon{"lon", {}, "degrees_east"};
    for (int i = g.nLat; i >= 1; --i) lat.values.push_back(g.latMax - (i - 1) * g.dLat);
    for (int j = 1; j <= g.nLon; ++j) lon.values.push_back(g.lonMin + (j - 1) * g.dLon);
    tools::NetcdfVariable z;
    z.dims = {"lat", "lon"};
    for (int i = g.nLat; i >= 1; --i)
        for (int j = 1; j <= g.nLon; ++j) {
            const double v = g.value(i, j);
            z.values.push_back(hole(lon.values[static_cast<std::size_t>(j - 1)],
                                    lat.values[static_cast<std::size_t>(g.nLat - i)], v)
                                   ? std::numeric_limits<double>::quiet_NaN()
                                   : v);
        }
    f.axes = {lat, lon};
    f.variables = {z};
    f.kind = storage.kind;
    f.chunks = storage.chunks;
    f.deflate = storage.deflate;
    tools::writeNetcdfFile(ncPath, f);
    return ncPath;
}

auto noHole = [](double, double, double) { return false; };

// The dataset of a text file as a south-up netCDF-4 file of the given type in
// chunks of 5 x 5 values, with no _FillValue, the chunk rows for which
// unwritten(chunk row) holds never written (none of their chunks is stored).
template <class Unwritten>
std::string partlyWritten(const std::string& textPath, const std::string& ncPath, nc_type type, Unwritten unwritten) {
    TestIo t;
    t.io.env.fortVars["FORT3"] = textPath;
    const DataGrid g = readDataGrid(t.io, 3);
    const auto rows = static_cast<std::size_t>(g.nLat), cols = static_cast<std::size_t>(g.nLon);
    std::vector<double> lat, lon, z;
    for (int i = g.nLat; i >= 1; --i) lat.push_back(g.latMax - (i - 1) * g.dLat);
    for (int j = 1; j <= g.nLon; ++j) lon.push_back(g.lonMin + (j - 1) * g.dLon);
    for (int i = g.nLat; i >= 1; --i)
        for (int j = 1; j <= g.nLon; ++j) z.push_back(g.value(i, j));
    int id = -1, dims[2] = {-1, -1}, latVar = -1, lonVar = -1, zVar = -1;
    EXPECT_EQ(nc_create(ncPath.c_str(), NC_CLOBBER | NC_NETCDF4, &id), NC_NOERR);
    nc_def_dim(id, "lat", rows, &dims[0]);
    nc_def_dim(id, "lon", cols, &dims[1]);
    nc_def_var(id, "lat", NC_DOUBLE, 1, &dims[0], &latVar);
    nc_def_var(id, "lon", NC_DOUBLE, 1, &dims[1], &lonVar);
    nc_put_att_text(id, latVar, "units", 13, "degrees_north");
    nc_put_att_text(id, lonVar, "units", 12, "degrees_east");
    nc_def_var(id, "z", type, 2, dims, &zVar);
    const std::size_t chunks[2] = {5, 5};
    nc_def_var_chunking(id, zVar, NC_CHUNKED, chunks);
    nc_enddef(id);
    nc_put_var_double(id, latVar, lat.data());
    nc_put_var_double(id, lonVar, lon.data());
    for (std::size_t r0 = 0; r0 < rows; r0 += 5) {
        if (unwritten(r0 / 5)) continue;
        const std::size_t start[2] = {r0, 0}, count[2] = {std::min<std::size_t>(5, rows - r0), cols};
        EXPECT_EQ(nc_put_vara_double(id, zVar, start, count, z.data() + r0 * cols), NC_NOERR);
    }
    EXPECT_EQ(nc_close(id), NC_NOERR);
    return ncPath;
}

// Longitude and latitude of each node as the log's table gives them.
std::vector<std::pair<double, double>> nodePositions(const std::string& log) {
    std::vector<std::pair<double, double>> out;
    std::istringstream s(log.substr(log.find("cooling_curvature") + 18));
    std::string line;
    while (std::getline(s, line)) {
        int k;
        double lon, lat;
        if (std::sscanf(line.c_str(), "%d %lf %lf", &k, &lon, &lat) == 3) out.emplace_back(lon, lat);
    }
    return out;
}

TEST(RunNetcdf, TheSameNodesAndValuesGiveTheSameRunAsText) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const ExeResult text = runExe(c.args(), {}, fourEnters);
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string textLog = readFile(c.log), textGrid = readFile(c.output);

    // The same datasets as netCDF, the unknown ages (250) as NaN.
    SmallCase n = c;
    n.elevation = asNetcdf(c.elevation, dir.file("elevation.nc"), noHole);
    n.heatFlow = asNetcdf(c.heatFlow, dir.file("heatflow.nc"), noHole);
    n.age = asNetcdf(c.age, dir.file("age.nc"), [](double, double, double v) { return v >= 200; });
    n.crust = asNetcdf(c.crust, dir.file("crust.nc"), noHole);
    n.mantle = asNetcdf(c.mantle, dir.file("mantle.nc"), noHole);
    n.log = dir.file("nc.log");
    n.output = dir.file("nc.feg");
    const ExeResult nc = runExe(n.args(), {}, fourEnters);
    ASSERT_EQ(nc.status, 0) << nc.err;
    EXPECT_EQ(readFile(n.log), textLog);
    EXPECT_EQ(readFile(n.output), textGrid);
    EXPECT_EQ(nc.out, text.out);
    // Standard error holds the dataset notes and the summary only: the notes
    // say what was read, and no value looks wrong for its kind.
    EXPECT_NE(nc.err.find("unit 3 (file \"" + n.elevation + "\"): elevations, netCDF-4"), std::string::npos) << nc.err;
    // The four datasets the nodes sample are read in part, and their notes
    // describe the values read; the mantle dataset is read whole.
    EXPECT_NE(nc.err.find("ages of seafloor, netCDF-4, 37 x 19 values (nLon x nLat), read in part: the 24 values the "
                          "nodes' samples take, from 42.1 % of 19 rows; of those, from 40.5212 to 65.9627, 4 missing"),
              std::string::npos) << nc.err;
    EXPECT_NE(nc.err.find("mantle dataset, netCDF-4, 37 x 19 values (nLon x nLat), from -0.3 to 1.3;"), std::string::npos)
        << nc.err;
    EXPECT_EQ(nc.err.find("check:"), std::string::npos) << nc.err;
}

TEST(RunNetcdf, AMissingValueStopsTheRunOnlyWhereANodeNeedsIt) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    ASSERT_EQ(runExe(c.args(), {}, fourEnters).status, 0);
    const std::string textLog = readFile(c.log), textGrid = readFile(c.output);
    const auto nodes = nodePositions(textLog);
    ASSERT_EQ(nodes.size(), 6u);

    // A hole in the crustal thickness at a grid point more than a cell from
    // every node changes nothing.
    auto farFromNodes = [&](double lon, double lat) {
        for (const auto& [nlon, nlat] : nodes)
            if (std::fabs(lat - nlat) < 20 && std::fabs(std::remainder(lon - nlon, 360.0)) < 20) return false;
        return true;
    };
    SmallCase far = c;
    far.crust = asNetcdf(c.crust, dir.file("crust-far.nc"), [&](double lon, double lat, double) {
        return lon == 0 && lat == 0 && farFromNodes(lon, lat);
    });
    far.log = dir.file("far.log");
    far.output = dir.file("far.feg");
    ASSERT_TRUE(farFromNodes(0, 0));
    const ExeResult ok = runExe(far.args(), {}, fourEnters);
    ASSERT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(readFile(far.log), textLog);
    EXPECT_EQ(readFile(far.output), textGrid);

    // Holes at the corners around node 4 stop the run there, naming the unit,
    // the file, the node and its position; the log keeps the nodes before it.
    const auto [lon4, lat4] = nodes[3];
    SmallCase near = c;
    near.crust = asNetcdf(c.crust, dir.file("crust-near.nc"), [&](double lon, double lat, double) {
        return std::fabs(lat - lat4) < 10 && std::fabs(std::remainder(lon - lon4, 360.0)) < 10;
    });
    near.log = dir.file("near.log");
    near.output = dir.file("near.feg");
    const ExeResult stop = runExe(near.args(), {}, fourEnters);
    EXPECT_EQ(stop.status, 2);
    char where[96];
    std::snprintf(where, sizeof where, "(longitude %.4f, latitude %.4f)", lon4, lat4);
    EXPECT_NE(stop.err.find("run-time error on unit 11 (file \"" + near.crust + "\"): no data near node 4 " + where),
              std::string::npos)
        << stop.err;
    const std::string log = readFile(near.log);
    EXPECT_NE(log.find("\n        3 "), std::string::npos);
    EXPECT_EQ(log.find("\n        4 "), std::string::npos);
}

TEST(RunNetcdf, EveryStorageOfTheDatasetsGivesTheSameRunAsText) {
    // The datasets read in part, from chunks that do not divide the grid
    // (deflated or not), or from rows of netCDF-3 and CDF-5 files, give the
    // run that the text datasets, read whole, give.
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const ExeResult text = runExe(c.args(), {}, fourEnters);
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string textLog = readFile(c.log), textGrid = readFile(c.output);
    auto unknownAge = [](double, double, double v) { return v >= 200; };
    const Storage storages[] = {{"netCDF-4, deflated chunks of 3 x 4", tools::NetcdfKind::Netcdf4, {3, 4}, 2},
                                {"netCDF-4, chunks of 7 x 7", tools::NetcdfKind::Netcdf4, {7, 7}, 0},
                                {"netCDF-3 classic", tools::NetcdfKind::Classic, {}, 0},
                                {"CDF-5", tools::NetcdfKind::Cdf5, {}, 0}};
    for (const Storage& st : storages) {
        SCOPED_TRACE(st.what);
        SmallCase n = c;
        n.elevation = asNetcdf(c.elevation, dir.file("elevation.nc"), noHole, st);
        n.heatFlow = asNetcdf(c.heatFlow, dir.file("heatflow.nc"), noHole, st);
        n.age = asNetcdf(c.age, dir.file("age.nc"), unknownAge, st);
        n.crust = asNetcdf(c.crust, dir.file("crust.nc"), noHole, st);
        n.mantle = asNetcdf(c.mantle, dir.file("mantle.nc"), noHole, st);
        n.log = dir.file("nc.log");
        n.output = dir.file("nc.feg");
        std::filesystem::remove(n.log);
        std::filesystem::remove(n.output);
        const ExeResult nc = runExe(n.args(), {}, fourEnters);
        ASSERT_EQ(nc.status, 0) << nc.err;
        EXPECT_EQ(readFile(n.log), textLog);
        EXPECT_EQ(readFile(n.output), textGrid);
        EXPECT_EQ(nc.out, text.out);
        EXPECT_NE(nc.err.find("elevations, " + std::string(st.kind == tools::NetcdfKind::Netcdf4 ? "netCDF-4" : "")),
                  std::string::npos) << nc.err;
        EXPECT_NE(nc.err.find(st.chunks.empty() ? " rows; of those" : " chunks; of those"), std::string::npos) << nc.err;
    }
}

TEST(RunNetcdf, ADamagedChunkEndsTheRunWithNothingWritten) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    SmallCase n = c;
    n.elevation = asNetcdf(c.elevation, dir.file("elevation.nc"), noHole, {"deflated", tools::NetcdfKind::Netcdf4, {4, 4}, 4});
    // The middle bytes of every stored chunk turned round.
    {
        const std::vector<StoredChunk> chunks = storedChunks(n.elevation, "z");
        ASSERT_GT(chunks.size(), 10u);
        for (const StoredChunk& k : chunks) flipBytes(n.elevation, k.addr + k.size / 2 - 2, 4);
    }
    n.output = dir.file("never.feg");
    const ExeResult r = runExe(n.args(), {}, fourEnters);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("run-time error on unit 3 (file \"" + n.elevation + "\"): cannot read variable \"z\", rows "),
              std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", columns "), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(n.output));
}

TEST(RunNetcdf, ValuesTheFileNeverWroteAreMissingValues) {
    // Without a _FillValue, the chunks never written read as the default fill
    // of the type (9.97E+36 for doubles and floats): missing values, which
    // stop the run at the first node that needs them, with nothing written.
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    auto north = [](std::size_t chunkRow) { return chunkRow >= 2; };   // latitudes 10 to 90
    auto every = [](std::size_t) { return true; };
    struct Dataset {
        const char* what;
        std::string SmallCase::*file;
        nc_type type;
        bool (*unwritten)(std::size_t);
    } datasets[] = {{"elevations, the northern chunks never written", &SmallCase::elevation, NC_DOUBLE, +north},
                    {"heat-flow, the northern chunks never written", &SmallCase::heatFlow, NC_FLOAT, +north},
                    {"mantle dataset, never written (read whole)", &SmallCase::mantle, NC_DOUBLE, +every}};
    for (const Dataset& d : datasets) {
        SCOPED_TRACE(d.what);
        SmallCase n = c;
        n.*d.file = partlyWritten(c.*d.file, dir.file("unwritten.nc"), d.type, d.unwritten);
        n.log = dir.file("unwritten.log");
        n.output = dir.file("unwritten.feg");
        std::filesystem::remove(n.log);
        const ExeResult r = runExe(n.args(), {}, fourEnters);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("(file \"" + n.*d.file + "\"): no data near node "), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(n.output));
        EXPECT_EQ(readFile(n.log).find("E+36"), std::string::npos);
    }
}

} // namespace
} // namespace lf::test
