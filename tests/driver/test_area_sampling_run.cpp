// Whole runs of the built program with --sample: "point" is the default, byte
// for byte; "area" gives the same means from text and from netCDF datasets,
// notes each dataset on standard error and in the report, and stops at a node
// whose part holds only missing values; a wrong value is a usage error.
// Labels: e2e
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lib/dataset_generator.h"
#include "lib/grid_generator.h"
#include "lib/netcdf_writer.h"
#include "support/small_case.h"
#include "support/test_io.h"

namespace lf::test {
namespace {

// A global shell of 162 nodes, the small case's parameters, and the five
// datasets at 2 degrees as text and as netCDF.
struct AreaCase {
    TempDir dir;
    std::string params, grid;
    tools::DatasetSetFiles text, netcdf;
    AreaCase() {
        const SmallCase c = writeSmallCase(dir);
        params = c.params;
        tools::ShellOptions o;
        o.frequency = 4;
        o.values.heatFlow = 0.3;   // every node takes its heat-flow anew
        const tools::GeneratedGrid g = tools::makeGlobalShell(o);
        grid = writeFegFile(dir, "shell.feg", g.grid, g.nodal);
        std::filesystem::create_directory(dir.path / "text");
        std::filesystem::create_directory(dir.path / "nc");
        text = tools::writeDatasetSet(dir.file("text"), -180, 180, -90, 90, 2.0);
        tools::DatasetRequest lattice;
        lattice.dLon = lattice.dLat = 2.0;
        netcdf = tools::writeDatasetSetWith(dir.file("nc"), lattice, false, [](const std::string& path, const tools::DatasetRequest& r) {
            tools::writeNetcdfDataset(path + ".nc", r, {.kind = tools::NetcdfKind::Netcdf4, .deflate = 1, .chunk = 16});
        });
        for (std::string* p : {&netcdf.elevation, &netcdf.heatFlow, &netcdf.seafloorAge, &netcdf.crustalThickness, &netcdf.mantle})
            *p += ".nc";
    }
    std::vector<std::string> args(const std::vector<std::string>& options, const std::string& name,
                                  const tools::DatasetSetFiles& d) const {
        std::vector<std::string> a = options;
        a.insert(a.begin(), "--batch");
        for (const std::string& s : {dir.file(name + ".log"), params, grid, d.elevation, d.heatFlow, d.seafloorAge,
                                     d.crustalThickness, d.mantle, dir.file(name + ".feg")})
            a.push_back(s);
        return a;
    }
};

TEST(AreaSamplingRun, PointIsTheDefaultByteForByte) {
    AreaCase c;
    const ExeResult plain = runExe(c.args({}, "plain", c.netcdf), {}, "");
    const ExeResult point = runExe(c.args({"--sample", "point"}, "point", c.netcdf), {}, "");
    const ExeResult joined = runExe(c.args({"--sample=point"}, "joined", c.netcdf), {}, "");
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The same notes and summary but for the names of the log and the new grid.
    const auto unnamed = [&](std::string text, const std::string& name) {
        const std::string path = c.dir.file(name + ".");
        for (std::size_t at; (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), "NAME.");
        return text;
    };
    EXPECT_EQ(point.status, 0);
    EXPECT_EQ(joined.status, 0);
    EXPECT_EQ(point.out, plain.out);
    EXPECT_EQ(joined.out, plain.out);
    EXPECT_EQ(unnamed(point.err, "point"), unnamed(plain.err, "plain"));
    EXPECT_EQ(unnamed(joined.err, "joined"), unnamed(plain.err, "plain"));
    for (const char* name : {"point", "joined"}) {
        EXPECT_EQ(readFile(c.dir.file(std::string(name) + ".feg")), readFile(c.dir.file("plain.feg")));
        std::string log = readFile(c.dir.file(std::string(name) + ".log"));
        EXPECT_EQ(log, readFile(c.dir.file("plain.log")));
    }
}

TEST(AreaSamplingRun, TextAndNetcdfGiveTheSameMeansWithNotesAndReport) {
    AreaCase c;
    const ExeResult text = runExe(c.args({"--sample", "area", "--report", c.dir.file("text.json")}, "text", c.text), {}, "");
    const ExeResult nc = runExe(c.args({"--sample=area", "--report", c.dir.file("nc.json")}, "nc", c.netcdf), {}, "");
    const ExeResult point = runExe(c.args({"--report", c.dir.file("point.json")}, "point", c.text), {}, "");
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(nc.status, 0) << nc.err;
    EXPECT_EQ(readFile(c.dir.file("text.feg")), readFile(c.dir.file("nc.feg")));
    EXPECT_EQ(readFile(c.dir.file("text.log")), readFile(c.dir.file("nc.log")));
    EXPECT_NE(readFile(c.dir.file("text.feg")), readFile(c.dir.file("point.feg")));
    // 180 columns (the seam once) by 91 rows, every one in some node's part.
    EXPECT_NE(text.err.find("elevations, area sampling: 162 nodes took the mean over their parts, of 16380 points; "
                            "0 nodes fell back to the point sample"),
              std::string::npos)
        << text.err;

    const auto j = nlohmann::json::parse(readFile(c.dir.file("nc.json")));
    EXPECT_EQ(j["sample"], "area");
    ASSERT_EQ(j["datasets"].size(), 5u);
    for (const auto& d : j["datasets"]) {
        EXPECT_EQ(d["area"]["nodesWithMean"], 162);
        EXPECT_EQ(d["area"]["nodesFellBack"], 0);
        EXPECT_GT(d["area"]["pointsUsed"].get<int>(), 0);
    }
    // Read in bands, every chunk: the range and counts describe every value.
    EXPECT_EQ(j["datasets"][0]["read"]["inBands"], true);
    EXPECT_EQ(j["datasets"][0]["read"]["blocksRead"], j["datasets"][0]["read"]["blocks"]);
    EXPECT_EQ(j["datasets"][0]["read"]["values"], 181 * 91);
    const auto p = nlohmann::json::parse(readFile(c.dir.file("point.json")));
    EXPECT_EQ(p["sample"], "point");
    EXPECT_FALSE(p["datasets"][0].contains("area"));
}

// Datasets whose lattice points lie in no node's part: every node falls back
// to its point sample, outside-grid warnings included, and the run is the
// point run byte for byte.
TEST(AreaSamplingRun, NodesWithoutPointsInTheirPartsTakeThePointSampleAsBefore) {
    AreaCase c;
    tools::PatchOptions o;
    o.lonMin = 1;
    o.lonMax = 9;
    o.latMin = 1;
    o.latMax = 9;
    o.columns = 9;
    o.rows = 9;
    o.values.heatFlow = 0.3;
    const tools::GeneratedGrid g = tools::makeRegionalPatch(o);
    c.grid = writeFegFile(c.dir, "patch.feg", g.grid, g.nodal);
    std::filesystem::create_directory(c.dir.path / "far");
    const tools::DatasetSetFiles far = tools::writeDatasetSet(c.dir.file("far"), 20, 40, 20, 40, 10.0);
    const ExeResult point = runExe(c.args({}, "point", far), {}, "");
    const ExeResult area = runExe(c.args({"--sample", "area"}, "area", far), {}, "");
    ASSERT_EQ(point.status, 0) << point.err;
    ASSERT_EQ(area.status, 0) << area.err;
    const std::string log = readFile(c.dir.file("point.log"));
    EXPECT_NE(log.find("IS FAR OUTSIDE DATA GRID(S)"), std::string::npos);
    EXPECT_EQ(readFile(c.dir.file("area.log")), log);
    EXPECT_EQ(readFile(c.dir.file("area.feg")), readFile(c.dir.file("point.feg")));
    EXPECT_EQ(area.out, point.out);
    EXPECT_NE(area.err.find("elevations, area sampling: 0 nodes took the mean over their parts, of 0 points; 81 nodes "
                            "fell back to the point sample"),
              std::string::npos)
        << area.err;
}

TEST(AreaSamplingRun, APartOfMissingValuesOnlyStopsTheRun) {
    AreaCase c;
    // The crustal thickness missing north of 60 degrees.
    tools::DatasetRequest r;
    r.kind = tools::DatasetKind::CrustalThickness;
    r.dLon = r.dLat = 2.0;
    std::vector<double> v;
    for (long i = 0; i < tools::datasetRows(r); ++i)
        for (long j = 0; j < tools::datasetColumns(r); ++j) {
            const double lat = r.latMax - static_cast<double>(i) * r.dLat, lon = r.lonMin + static_cast<double>(j) * r.dLon;
            v.push_back(lat > 60 ? std::numeric_limits<double>::quiet_NaN() : tools::datasetValue(r.kind, lon, lat));
        }
    tools::DatasetSetFiles d = c.netcdf;
    d.crustalThickness = c.dir.file("holes.nc");
    tools::writeNetcdfDataset(d.crustalThickness, r, {}, &v);
    const ExeResult area = runExe(c.args({"--sample", "area"}, "area", d), {}, "");
    EXPECT_EQ(area.status, 2);
    EXPECT_NE(area.err.find("no data near node"), std::string::npos) << area.err;
    EXPECT_NE(area.err.find("holes.nc"), std::string::npos);
}

TEST(AreaSamplingRun, AWrongValueIsAUsageError) {
    AreaCase c;
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--sample", "areas"},
                                                std::vector<std::string>{"--sample="}}) {
        const ExeResult r = runExe(c.args(bad, "bad", c.text), {}, "");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("option --sample takes \"area\" or \"point\""), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(c.dir.file("bad.log")));
    }
    const ExeResult help = runExe({"--help"}, {}, "");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--sample HOW"), std::string::npos);
    const ExeResult last = runExe({"--sample"}, {}, "");
    EXPECT_EQ(last.status, 2);
    EXPECT_NE(last.err.find("option --sample needs"), std::string::npos) << last.err;
}


// Values as large as a double holds, everywhere: their sums over the parts
// do not overflow (a floating-point fault, status 3, before), and the run
// ends as the point run does.
TEST(AreaSamplingRun, ValuesNearTheLargestDoubleTakeTheirMean) {
    AreaCase c;
    std::string huge = "-180 2 180\n-90 2 90\n";
    for (int i = 0; i < 91; ++i) {
        for (int j = 0; j < 181; ++j) huge += j == 0 ? "1.7e308" : " 1.7e308";
        huge += "\n";
    }
    tools::DatasetSetFiles d = c.text;
    d.elevation = c.dir.write("huge.grd", huge);
    const ExeResult point = runExe(c.args({}, "point", d), {}, "");
    const ExeResult area = runExe(c.args({"--sample", "area"}, "area", d), {}, "");
    EXPECT_EQ(point.status, 0) << point.err;
    EXPECT_EQ(area.status, 0) << area.err;
    EXPECT_NE(area.err.find("elevations, area sampling: 162 nodes took the mean over their parts"), std::string::npos)
        << area.err;
}

} // namespace
} // namespace lf::test
