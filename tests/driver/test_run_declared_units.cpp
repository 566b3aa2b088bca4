// Whole runs of the built program with netCDF datasets that declare their
// units: datasets in the units the program expects give the same console, log
// and new grid as text datasets; datasets in other units of the same kinds are
// converted on reading and give the same run, with a note that says so; a unit
// of another kind ends the run as a run-time error.
// Labels: e2e
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "datasets/text_dataset_reader.h"
#include "lib/netcdf_writer.h"
#include "support/small_case.h"
#include "support/test_io.h"

namespace lf::test {
namespace {

const std::string fourEnters = "\n\n\n\n";

// The text dataset as a netCDF-4 file of doubles, each value given in the
// declared units: the value in the program's units divided by toProgram.
// (Scales that are powers of ten hold these small cases' values exactly
// both ways.)
std::string asNetcdf(const std::string& textPath, const std::string& ncPath, const std::string& units,
                     double toProgram = 1.0) {
    TestIo t;
    t.io.env.fortVars["FORT3"] = textPath;
    const DataGrid g = readDataGrid(t.io, 3);
    tools::NetcdfFile f;
    tools::NetcdfAxis lat{"lat", {}, "degrees_north"}, lon{"lon", {}, "degrees_east"};
    for (int i = g.nLat; i >= 1; --i) lat.values.push_back(g.latMax - (i - 1) * g.dLat);
    for (int j = 1; j <= g.nLon; ++j) lon.values.push_back(g.lonMin + (j - 1) * g.dLon);
    tools::NetcdfVariable z;
    z.dims = {"lat", "lon"};
    z.units = units;
    for (int i = g.nLat; i >= 1; --i)
        for (int j = 1; j <= g.nLon; ++j) z.values.push_back(g.value(i, j) / toProgram);
    f.axes = {lat, lon};
    f.variables = {z};
    tools::writeNetcdfFile(ncPath, f);
    return ncPath;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(RunDeclaredUnits, ExpectedUnitsGiveTheSameRunByteForByteAndConvertedOnesTheSameValues) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const ExeResult text = runExe(c.args(), {}, fourEnters);
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string textLog = readFile(c.log), textGrid = readFile(c.output);

    // Declared in the units expected: nothing converted, nothing checked.
    SmallCase same = c;
    same.elevation = asNetcdf(c.elevation, dir.file("elevation.nc"), "m");
    same.heatFlow = asNetcdf(c.heatFlow, dir.file("heatflow.nc"), "W m-2");
    same.age = asNetcdf(c.age, dir.file("age.nc"), "Ma");
    same.crust = asNetcdf(c.crust, dir.file("crust.nc"), "metres");
    same.mantle = asNetcdf(c.mantle, dir.file("mantle.nc"), "s");
    same.log = dir.file("same.log");
    same.output = dir.file("same.feg");
    const ExeResult a = runExe(same.args(), {}, fourEnters);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, text.out);
    EXPECT_EQ(readFile(same.log), textLog);
    EXPECT_EQ(readFile(same.output), textGrid);
    EXPECT_FALSE(has(a.err, "converted")) << a.err;
    EXPECT_FALSE(has(a.err, "check:")) << a.err;

    // Declared in other units of the same kinds: converted on reading, so the
    // run is the same; the notes say what was converted, and the report
    // records the declared unit and the conversion.
    SmallCase other = c;
    other.elevation = asNetcdf(c.elevation, dir.file("elevation-km.nc"), "km", 1000);
    other.heatFlow = asNetcdf(c.heatFlow, dir.file("heatflow-mW.nc"), "mW m-2", 0.001);
    other.age = asNetcdf(c.age, dir.file("age-kyr.nc"), "kyr", 0.001);
    other.crust = asNetcdf(c.crust, dir.file("crust-km.nc"), "km", 1000);
    other.mantle = asNetcdf(c.mantle, dir.file("mantle-ms.nc"), "ms", 0.001);
    other.log = dir.file("other.log");
    other.output = dir.file("other.feg");
    const std::string report = dir.file("report.json");
    std::vector<std::string> args = {"--report", report};
    for (const std::string& s : other.args()) args.push_back(s);
    const ExeResult b = runExe(args, {}, fourEnters);
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.out, text.out);
    EXPECT_EQ(readFile(other.log), textLog);
    EXPECT_EQ(readFile(other.output), textGrid);
    for (const char* conversion : {"converted from km to m", "converted from mW m-2 to W m-2", "converted from kyr to Ma",
                                   "converted from ms to s"})
        EXPECT_TRUE(has(b.err, conversion)) << conversion << "\n" << b.err;
    EXPECT_FALSE(has(b.err, "check:")) << b.err;
    const nlohmann::json j = nlohmann::json::parse(readFile(report));
    const nlohmann::json& heat = j["datasets"][1];
    EXPECT_EQ(heat["units"], "mW m-2");
    EXPECT_EQ(heat["unitsReading"], "converted");
    EXPECT_EQ(heat["conversion"]["to"], "W m-2");
    EXPECT_DOUBLE_EQ(heat["conversion"]["scale"].get<double>(), 0.001);
    EXPECT_EQ(j["datasets"][0]["unitsReading"], "converted");
}

TEST(RunDeclaredUnits, AUnitOfAnotherKindIsARunTimeError) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    SmallCase n = c;
    n.elevation = asNetcdf(c.elevation, dir.file("elevation-s.nc"), "s");
    const ExeResult r = runExe(n.args(), {}, fourEnters);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(has(r.err, "unit 3 (file \"" + n.elevation + "\")")) << r.err;
    EXPECT_TRUE(has(r.err, "the units attribute of variable \"z\" is \"s\", a unit that cannot be converted to the m "
                           "expected for elevations"))
        << r.err;
}

TEST(RunDeclaredUnits, UnitsTheLibraryCannotReadAreTakenAsTheyStandWithACheck) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const ExeResult text = runExe(c.args(), {}, fourEnters);
    ASSERT_EQ(text.status, 0) << text.err;
    SmallCase n = c;
    n.crust = asNetcdf(c.crust, dir.file("crust-unknown.nc"), "unknown");
    n.log = dir.file("unknown.log");
    n.output = dir.file("unknown.feg");
    const ExeResult r = runExe(n.args(), {}, fourEnters);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(n.log), readFile(c.log));
    EXPECT_EQ(readFile(n.output), readFile(c.output));
    EXPECT_TRUE(has(r.err, "check: unit 11 (file \"" + n.crust +
                               "\"): crustal thickness: the netCDF units attribute \"unknown\" cannot be read as a unit"))
        << r.err;
}

} // namespace
} // namespace lf::test
