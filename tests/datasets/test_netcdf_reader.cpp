/*
 * Checks the netCDF reader and the dataset dispatch on real files: a test writes a file into a
 * temporary directory, reads it back, and checks either the grid or the refusal. Ordinary files
 * are described by gridFile and written by the tools' writer; files needing the library's own
 * calls go through RawFile, in the order dimensions and variables, nc_enddef, values, close. Grids
 * are indexed from 1 with row 1 in the north, although most files here store the south row first.
 * Refusals are IoError objects whose unit, file and text are compared. Two settings reach beyond a
 * single read: the thread-start failure, which its test resets, and the floating-point traps,
 * which stay in a death test's child process.
 */
#include "datasets/mantle_kind.h"
#include "datasets/netcdf_reader.h"

#include <gtest/gtest.h>

#include <netcdf.h>

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "column/sampling.h"
#include "common/run_errors.h"
#include "datasets/text_dataset_reader.h"
#include "datasets/dataset_dispatch.h"
#include "lib/netcdf_writer.h"
#include "netcdf_refusal.h"
#include "support/test_io.h"
#include "sys/worker_pool.h"
#include "support/test_lattice.h"

namespace lf {
namespace {

using tools::NetcdfAxis;
using tools::NetcdfFile;
using tools::NetcdfKind;
using tools::NetcdfType;
using tools::NetcdfVariable;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A file with the axes lat and lon (or the names given) and one variable
// z(lat, lon) whose values come from f, in the file's order.
NetcdfFile gridFile(const std::vector<double>& lon, const std::vector<double>& lat,
                    const std::function<double(double, double)>& f, NetcdfType type = NetcdfType::Double,
                    const std::string& lonName = "lon", const std::string& latName = "lat", bool units = true) {
    NetcdfFile file;
    // Latitude comes first in the list, so axes[0] is latitude and axes[1] longitude. Tests that
    // edit the returned file rely on these positions.
    file.axes = {{latName, lat, units ? "degrees_north" : ""}, {lonName, lon, units ? "degrees_east" : ""}};
    NetcdfVariable z;
    z.dims = {latName, lonName};
    z.type = type;
    // Longitude varies fastest: the value at row r and column c, both from 0 in file order, has
    // index r * lon.size() + c. Tests that change single values by index count this way. Note that
    // f takes longitude first, the reverse of the dimension order.
    for (const double la : lat)
        for (const double lo : lon) z.values.push_back(f(lo, la));
    file.variables = {z};
    return file;
}

// Uneven slopes and a product term make a mirrored or swapped axis show up as wrong values:
// field(-180, 90) is 1000 - 1260 - 270 - 162 = -692, while field(180, -90) is 1000 + 1260 + 270 -
// 162 = 2368.
double field(double lon, double lat) { return 1000.0 + 7.0 * lon - 3.0 * lat + 0.01 * lon * lat; }

// Writes f under the given name, replacing an earlier file of that name, and reads it back as unit
// 4. An empty var leaves the choice of variable to the reader. Inside test code, test::readFile is
// a different function, which returns a file's bytes.
DataGrid readFile(const test::TempDir& dir, const std::string& name, const NetcdfFile& f, const std::string& var = "") {
    const std::string path = dir.file(name);
    tools::writeNetcdfFile(path, f);
    return readNetcdfDataGrid(4, path, var);
}

TEST(NetcdfReader, OrientationsNamesAndKindsGiveTheSameGrid) {
    test::TempDir dir;
    // The reference: south-up netCDF-4, lon -180..180 every 30, lat -90..90 every 30.
    const std::vector<double> lon = test::steps(-180, 30, 13), lat = test::steps(-90, 30, 7);
    // Built from reversed iterators, so the turned axes hold the very same doubles and the grids
    // can be compared for exact equality.
    std::vector<double> lonDown(lon.rbegin(), lon.rend()), latDown(lat.rbegin(), lat.rend());
    const DataGrid ref = readFile(dir, "ref.nc", gridFile(lon, lat, field));
    EXPECT_EQ(std::string(dataFileKindName(ref.fileKind)), "netCDF-4");
    EXPECT_EQ(ref.variable, "z");
    EXPECT_EQ(ref.registration, "gridline");
    EXPECT_EQ(ref.values.type, ValueType::Float64);
    EXPECT_EQ(ref.nLon, 13);   // the first column is repeated already: nothing appended
    EXPECT_EQ(ref.nLat, 7);
    EXPECT_EQ(ref.lonMin, -180);
    EXPECT_EQ(ref.lonMax, 180);
    EXPECT_EQ(ref.dLon, 30);
    EXPECT_EQ(ref.latMax, 90);
    EXPECT_EQ(ref.latMin, -90);
    EXPECT_EQ(ref.dLat, 30);
    EXPECT_EQ(ref.value(1, 1), field(-180, 90));   // row 1 is the north
    EXPECT_EQ(ref.value(7, 13), field(180, -90));

    struct Variant {
        const char* what;
        NetcdfFile file;
        const char* format;
    };
    std::vector<Variant> variants = {
        {"netCDF-3 classic, north-up, x and y without units", gridFile(lon, latDown, field, NetcdfType::Double, "x", "y", false),
         "netCDF-3 classic"},
        {"64-bit offset, longitudes descending", gridFile(lonDown, lat, field, NetcdfType::Double, "longitude", "latitude"),
         "netCDF-3 64-bit offset"},
        {"CDF-5, both turned", gridFile(lonDown, latDown, field), "CDF-5"},
    };
    // gridFile leaves the kind at its default, which the reference above shows to be netCDF-4. The
    // indices follow the order of the list above and must move with it.
    variants[0].file.kind = NetcdfKind::Classic;
    variants[1].file.kind = NetcdfKind::Offset64;
    variants[2].file.kind = NetcdfKind::Cdf5;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.what);
        const DataGrid g = readFile(dir, "variant.nc", v.file);
        EXPECT_EQ(std::string(dataFileKindName(g.fileKind)), v.format);
        // The sizes are asserted before the loop below, because valueAt indexes both grids with
        // the same k, from 0, and the grids must be equally large for that.
        ASSERT_EQ(g.nLon, ref.nLon);
        ASSERT_EQ(g.nLat, ref.nLat);
        EXPECT_EQ(g.lonMin, ref.lonMin);
        EXPECT_EQ(g.lonMax, ref.lonMax);
        EXPECT_EQ(g.dLon, ref.dLon);
        EXPECT_EQ(g.latMax, ref.latMax);
        EXPECT_EQ(g.dLat, ref.dLat);
        for (std::size_t k = 0; k < g.count(); ++k) ASSERT_EQ(g.valueAt(k), ref.valueAt(k)) << k;
    }

    // Longitudes 0..330 around the whole circle sample as -180..150 does.
    auto around = [](double lo, double la) { return 2 * std::fmod(lo + 360, 360) + la; };
    // The function gives the same value for longitudes 360 apart and drops at the meridian: 330
    // gives 660 + la and 0 gives 0 + la. A grid that failed to close its circle would therefore
    // differ clearly there.
    const DataGrid east = readFile(dir, "east.nc", gridFile(test::steps(0, 30, 12), lat, around));
    const DataGrid west = readFile(dir, "west.nc", gridFile(test::steps(-180, 30, 12), lat, around));
    // Twelve columns of 30 degrees cover the circle without repeating the first, so the reader
    // appends a copy of it at 360. The reference grid needed none.
    EXPECT_EQ(east.nLon, 13);
    EXPECT_EQ(east.lonMax, 360);
    // The points cover both seams and longitudes outside one grid's own range. At -0.25 the east
    // grid works between 330 and 360, the west one between -30 and 0; both give 660 * 0.25 / 30 =
    // 5.5 plus the latitude. The west grid has to take 181 as -179.
    for (const double lo : {-170.0, -95.5, -0.25, 0.0, 44.0, 179.9, 181.0, 359.0})
        for (const double la : {-80.0, 12.5, 71.0}) {
            SCOPED_TRACE(lo);
            EXPECT_NEAR(sampleDataGrid(east, lo, la).value, sampleDataGrid(west, lo, la).value, 1e-9);
        }
}

// A variable read whole in blocks of rows, each turned round by a helper
// thread while the next is read: with no thread to be had, the reader turns
// each block round itself, and the grid is the same.
TEST(NetcdfReader, AWholeReadWithoutItsHelperThreadGivesTheSameGrid) {
    test::TempDir dir;
    // 1200 columns by 1001 rows of doubles are about 9.6 MB, which gives the reader several rows
    // to take in blocks.
    NetcdfFile f = gridFile(test::steps(-180, 0.3, 1200), test::steps(-90, 0.18, 1001), field);
    f.kind = NetcdfKind::Classic;   // contiguous: read in blocks of rows
    // Index 5000 is 4 * 1200 + 200: the fifth row from the south, longitude -120. It is not in the
    // first column, which is repeated to close the circle, so the grid holds just one missing
    // point.
    f.variables[0].values[5000] = NaN;
    const DataGrid with = readFile(dir, "big.nc", f);
    // The setting stays in force after the call, so it is lifted with -1 straight after the read
    // and before the first ASSERT, which would leave the test on failure and carry the setting
    // into later tests.
    sys::failThreadStartsAfter(0);
    const DataGrid without = readFile(dir, "big.nc", f);
    sys::failThreadStartsAfter(-1);
    ASSERT_EQ(with.count(), without.count());
    EXPECT_EQ(with.missingCount, 1u);
    EXPECT_EQ(without.missingCount, with.missingCount);
    for (std::size_t k = 0; k < with.count(); ++k) {
        // The missing flags are compared first and the values only where present: a NaN is unequal
        // even to itself, so comparing it would fail on two matching grids.
        ASSERT_EQ(with.missingAt(k), without.missingAt(k)) << k;
        if (!with.missingAt(k)) {
            ASSERT_EQ(with.valueAt(k), without.valueAt(k)) << k;
        }
    }
}

TEST(NetcdfReader, ACellRegisteredGlobalGridClosesTheCircle) {
    test::TempDir dir;
    NetcdfFile f = gridFile(test::steps(-175, 10, 36), test::steps(-85, 10, 18), [](double lo, double) { return lo; });
    // A node_offset of 1 marks values that stand for cells. The coordinates are the cell centres,
    // -175 to 175, so the edges meet at the date line though no column lies there.
    f.globals = {{"node_offset", 1}};
    const DataGrid g = readFile(dir, "cells.nc", f);
    EXPECT_EQ(g.registration, "pixel");
    ASSERT_EQ(g.nLon, 37);
    EXPECT_EQ(g.lonMin, -175);
    EXPECT_EQ(g.lonMax, 185);
    EXPECT_EQ(g.latMax, 85);
    // The 37th column, at 185, must repeat the first, at -175, in every row; the sample across the
    // seam below depends on it.
    for (int i = 1; i <= g.nLat; ++i) ASSERT_EQ(g.value(i, 37), g.value(i, 1));
    // At 179.9 the sample lies between the columns at 175 and 185 (= -175),
    // inside the grid, and interpolates across the seam.
    const GridSample s = sampleDataGrid(g, 179.9, 0);
    // The weight is (179.9 - 175) / 10 = 0.49, which gives 175 - 0.49 * 350 = 3.5.
    EXPECT_NEAR(s.value, 175 + 0.49 * (-175 - 175), 1e-9);
    OutsideFlags flags;
    // A sample in the gap between the last centre and the first must not count as outside, since
    // the appended column covers it.
    foldSample(flags, s);
    EXPECT_FALSE(flags.outsideSlightly);
    // -179.9 lies west of the first column and is taken as 180.1, so the weight is 0.51 and the
    // result -3.5, the mirror of the sample above.
    EXPECT_NEAR(sampleDataGrid(g, -179.9, 0).value, 175 + 0.51 * (-175 - 175), 1e-9);
}

TEST(NetcdfReader, PackedIntegersAndMissingValues) {
    test::TempDir dir;
    const std::vector<double> lon = test::steps(0, 1, 4), lat = test::steps(0, 1, 3);
    // Raw values r = 10 (row from the south) + column; -999 is the fill and
    // -7 a second missing value; scale 0.5, offset 100.
    auto raw = [](double lo, double la) {
        if (lo == 1 && la == 0) return -999.0;
        if (lo == 3 && la == 2) return -7.0;
        return 10 * la + lo;
    };
    for (const NetcdfType type : {NetcdfType::Short, NetcdfType::Byte}) {
        NetcdfFile f = gridFile(lon, lat, raw, type);
        f.variables[0].numbers = {{"scale_factor", 0.5}, {"add_offset", 100}, {"_FillValue", -999}, {"missing_value", -7}};
        // A signed byte cannot hold -999, so for bytes both the fill attribute (third in the list)
        // and the one value that carries it, at longitude 1 and latitude 0, become -99.
        if (type == NetcdfType::Byte) f.variables[0].numbers[2].second = -99;
        if (type == NetcdfType::Byte) f.variables[0].values[1] = -99;
        const DataGrid g = readFile(dir, "packed.nc", f);
        // Bytes are widened, so both types arrive as 16-bit integers. They stay packed in the
        // grid, with scale and offset kept beside them and applied by value().
        ASSERT_EQ(g.values.type, ValueType::Int16);
        EXPECT_EQ(g.unpack16.scale, 0.5);
        EXPECT_EQ(g.unpack16.offset, 100);
        EXPECT_TRUE(g.unpack16.hasFill);
        // One point matches the fill and one the missing_value; both attributes have to be
        // honoured, and both are compared with raw, not unpacked, numbers.
        EXPECT_EQ(g.missingCount, 2u);
        // Row 1 is the north (lat 2), row 3 the south (lat 0).
        EXPECT_TRUE(g.missing(3, 2));
        EXPECT_TRUE(g.missing(1, 4));
        EXPECT_FALSE(g.missing(2, 2));
        // Row 2, column 2 is latitude 1, longitude 1: raw 11, unpacked 105.5. The next two points
        // are raw 20, giving 110, and raw 3, giving 101.5.
        EXPECT_EQ(g.value(2, 2), 11 * 0.5 + 100);
        EXPECT_EQ(g.value(1, 1), 20 * 0.5 + 100);
        EXPECT_EQ(g.value(3, 4), 3 * 0.5 + 100);
    }

    // Floats stay floats, with fill values and NaN both missing; packed
    // floats become doubles.
    NetcdfFile f = gridFile(lon, lat, [](double lo, double la) { return lo == 2 && la == 1 ? NaN : lo == 0 ? 1e20 : lo + la / 4; },
                            NetcdfType::Float);
    // 1e20 has no exact float, so the stored values match the fill only when both are held at
    // float precision.
    f.variables[0].numbers = {{"_FillValue", 1e20}};
    const DataGrid g = readFile(dir, "float.nc", f);
    ASSERT_EQ(g.values.type, ValueType::Float32);
    // The fill takes the whole column at longitude 0, three points, and the NaN at longitude 2,
    // latitude 1 is the fourth.
    EXPECT_EQ(g.missingCount, 4u);
    EXPECT_TRUE(g.missing(2, 3));
    EXPECT_TRUE(g.missing(1, 1));
    EXPECT_EQ(g.value(1, 2), 1.5);
    // The fill is still 1e20 in raw terms. The count must stay at 4, which it would not if values
    // were scaled before the comparison, since they would then be 2e20.
    f.variables[0].numbers.push_back({"scale_factor", 2});
    const DataGrid d = readFile(dir, "float2.nc", f);
    ASSERT_EQ(d.values.type, ValueType::Float64);
    EXPECT_EQ(d.missingCount, 4u);
    EXPECT_EQ(d.value(1, 2), 3.0);
    // The mantle-grid kind comes from the valid values only.
    EXPECT_EQ(mantleKindNumber(mantleGridKindOf(g)), 1);
}

// Each variable or file the program cannot use as a gridded dataset, with
// the words its refusal must hold.
TEST(NetcdfReader, RefusalsNameTheUnitTheFileAndTheVariable) {
    test::TempDir dir;
    const std::vector<double> lon = test::steps(0, 10, 4), lat = test::steps(0, 10, 3);
    // An empty var lets the reader look for a variable itself. Every entry of words must occur
    // somewhere in the refusal's text; their order is not checked.
    struct Case {
        const char* what;
        NetcdfFile file;
        std::string var;
        std::vector<std::string> words;
    };
    std::vector<Case> cases;
    cases.push_back({"no such variable", gridFile(lon, lat, field), "elev", {"no variable \"elev\"", "its variables: \"lat\", \"lon\", \"z\""}});
    {
        NetcdfFile f = gridFile(lon, lat, field);
        // The copy gives the file two usable 2-D variables, so a read that names none has no
        // single choice and must list both.
        f.variables.push_back(f.variables[0]);
        f.variables[1].name = "error";
        cases.push_back({"several candidates", f, "", {"several 2-D variables", "\"z\", \"error\"", "FILE?VARIABLE"}});
    }
    {
        NetcdfFile f = gridFile(lon, lat, field);
        f.axes.insert(f.axes.begin(), NetcdfAxis{"depth", {50, 100}, "km"});
        f.variables[0].dims = {"depth", "lat", "lon"};
        // The 12 values made for 3 by 4 points no longer fit 2 * 3 * 4 = 24, so they are dropped;
        // the refusal rests on the dimensions.
        f.variables[0].values.clear();
        f.variables[0].name = "dvs";
        cases.push_back({"a tomography model", f, "", {"variable \"dvs\"", "3 dimensions (\"depth\", \"lat\", \"lon\")", "make a 2-D map of it first"}});
    }
    {
        NetcdfFile f = gridFile(lon, lat, field, NetcdfType::Double, "x", "y");
        // Only the x axis loses its degrees. The file is tried twice, with the variable named and
        // with it found by the reader, because the refusal must name the variable either way.
        f.axes[1].units = "m";
        cases.push_back({"projected coordinates", f, "z", {"variable \"z\"", "\"x\"", "\"m\"", "not in degrees"}});
        cases.push_back({"projected coordinates, found", f, "", {"variable \"z\"", "not in degrees"}});
    }
    {
        std::vector<double> mercator;
        // atan(sinh(y)) is the latitude at Mercator height y, turned into degrees by the last
        // factor. Equal steps of y give shrinking steps of latitude: 0, about 16.9, then about
        // 32.5.
        for (int k = 0; k < 5; ++k) mercator.push_back(std::atan(std::sinh(k * 0.3)) * 57.29577951308232);
        cases.push_back({"Mercator-spaced latitudes", gridFile(lon, mercator, field), "",
                         {"latitudes \"lat\" of variable \"z\"", "not evenly spaced"}});
    }
    cases.push_back({"one row", gridFile(lon, {10}, field), "", {"variable \"z\"", "1 row and 4 columns", "at least 2"}});
    cases.push_back({"no usable 2-D variable", gridFile(lon, lat, field), "lat", {"variable \"lat\"", "1 dimension", "needs 2"}});
    {
        NetcdfFile f = gridFile(lon, lat, [](double lo, double la) { return lo == 10 && la == 0 ? std::numeric_limits<double>::infinity() : 1.0; });
        cases.push_back({"an infinite value", f, "", {"variable \"z\"", "latitude 0, longitude 10", "infinite"}});
    }
    {
        NetcdfFile f = gridFile(lon, lat, field);
        // Only the order of the names changes. 4 * 3 is still 12 values, so the file itself is
        // well formed and the refusal comes from the order alone.
        f.variables[0].dims = {"lon", "lat"};
        cases.push_back({"longitude first", f, "", {"variable \"z\"", "longitude as its first dimension"}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("bad.nc");
        tools::writeNetcdfFile(path, c.file);
        try {
            readNetcdfDataGrid(12, path, c.var);
            // Reached only if the read did not throw. An exception other than IoError is not
            // caught here and fails the test as well.
            ADD_FAILURE() << "not refused";
        } catch (const IoError& e) {
            EXPECT_EQ(e.unit, 12);
            EXPECT_EQ(e.file, path);
            for (const std::string& w : c.words) EXPECT_NE(e.what_.find(w), std::string::npos) << e.what_ << "\n  lacks: " << w;
        }
    }
}

TEST(NetcdfReader, AFileCutShortIsRefused) {
    // The library reads the missing bytes of a netCDF-3 file as zeros; the
    // reader measures the file against its header.
    test::TempDir dir;
    for (const NetcdfKind kind : {NetcdfKind::Classic, NetcdfKind::Offset64, NetcdfKind::Cdf5, NetcdfKind::Netcdf4}) {
        NetcdfFile f = gridFile(test::steps(0, 10, 4), test::steps(0, 10, 3), field);
        f.kind = kind;
        const std::string path = dir.file("cut.nc");
        tools::writeNetcdfFile(path, f);
        // The whole file must read first, so that the refusal below can be put down to the single
        // byte removed.
        EXPECT_NO_THROW(readNetcdfDataGrid(3, path, ""));
        const std::string whole = test::readFile(path);
        dir.write("cut.nc", whole.substr(0, whole.size() - 1));
        try {
            readNetcdfDataGrid(3, path, "");
            ADD_FAILURE() << "not refused";
        } catch (const IoError& e) {
            EXPECT_EQ(e.unit, 3);
            // A netCDF-4 file is an HDF5 file, without the simple layout of header followed by
            // values, so the wording is pinned only for the other three kinds; the unit is checked
            // for all.
            if (kind != NetcdfKind::Netcdf4) {
                EXPECT_NE(e.what_.find("the file ends before the values of variable \"z\""), std::string::npos) << e.what_;
            }
        }
    }
}

TEST(ReadDataset, TheFirstBytesDecideAndFileQuestionMarkVarNamesTheVariable) {
    test::TempDir dir;
    NetcdfFile f = gridFile(test::steps(0, 10, 4), test::steps(0, 10, 3), field);
    f.variables.push_back(f.variables[0]);
    f.variables[1].name = "other";
    // The sign tells the two variables apart: at longitude 0, latitude 0, z is 1000 and the other
    // is -1000.
    for (double& v : f.variables[1].values) v = -v;
    // A netCDF file named like a text dataset, and the reverse.
    const std::string nc = dir.file("data.grd");
    tools::writeNetcdfFile(nc, f);
    const std::string text = dir.write("data.nc", "0 10 30\n0 10 20\n1 2 3 4\n5 6 7 8\n9 10 11 12\n");
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The first four bytes are the little-endian TIFF signature; what follows is no valid image.
    const std::string tiff = dir.write("relief.tif", std::string("II*\0junk", 8));

    // Passes the name to unit 7 through FORT7, as a run would receive it, with a fresh TestIo for
    // each call. The value summary is required by readDataset but not checked here.
    auto read = [](const std::string& name) {
        test::TestIo t({}, {{"FORT7", name}});
        ValueSummary values;
        return readDataset(t.io, 7, values);
    };
    // A variable whose name holds '?' is named after the first '?' that ends
    // the file's name.
    NetcdfFile q = f;
    q.variables[1].name = "what?now";
    const std::string qnc = dir.file("q.nc");
    tools::writeNetcdfFile(qnc, q);
    // The name splits at the first '?' after the path, leaving "what?now" whole as the variable,
    // and the grid reports the bare path as its file.
    const DataGrid odd = read(qnc + "?what?now");
    EXPECT_EQ(odd.variable, "what?now");
    EXPECT_EQ(odd.file, qnc);
    EXPECT_EQ(odd.value(3, 1), -field(0, 0));
    const DataGrid other = read(nc + "?other");
    EXPECT_EQ(other.variable, "other");
    EXPECT_EQ(other.file, nc);
    EXPECT_EQ(other.value(3, 1), -field(0, 0));
    const DataGrid t = read(text);
    EXPECT_EQ(std::string(dataFileKindName(t.fileKind)), "text");
    EXPECT_EQ(t.value(3, 4), 12);

    // name is what unit 7 is given and file is what the refusal must report: the path without its
    // '?' part.
    const struct { std::string name, file, words; } refused[] = {
        {nc, nc, "several 2-D variables"},
        {nc + "?nothing", nc, "no variable \"nothing\""},
        {text + "?z", text, "text dataset, which holds no variables"},
        {tiff, tiff, "cannot open the GeoTIFF: "},
        {tiff + "?z", tiff, "a GeoTIFF, which holds bands, not variables"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            read(c.name);
            ADD_FAILURE() << "not refused";
        } catch (const IoError& e) {
            EXPECT_EQ(e.unit, 7);
            EXPECT_EQ(e.file, c.file);
            EXPECT_NE(e.what_.find(c.words), std::string::npos) << e.what_;
        }
    }
}

// A netCDF file made with the library's own calls, for what the writer of the
// tools does not make: record dimensions, values never written, text attributes.
struct RawFile {
    // The open file's id, which tests also pass to the library directly. A new file starts in
    // define mode, so dim and var come before nc_enddef and values after it. close() must be
    // called before the file is read back, as nothing else here closes it.
    int id = -1;
    RawFile(const std::string& path, int mode) { EXPECT_EQ(nc_create(path.c_str(), NC_CLOBBER | mode, &id), NC_NOERR); }
    int dim(const char* name, std::size_t n) {
        int d = -1;
        nc_def_dim(id, name, n, &d);
        return d;
    }
    int var(const char* name, nc_type t, std::vector<int> dims, const char* units = nullptr) {
        int v = -1;
        nc_def_var(id, name, t, static_cast<int>(dims.size()), dims.data(), &v);
        // The length leaves out the terminating zero, as netCDF text attributes carry their own
        // length. Without units no attribute is written at all.
        if (units) nc_put_att_text(id, v, "units", std::string(units).size(), units);
        return v;
    }
    void close() { EXPECT_EQ(nc_close(id), NC_NOERR); }
};

std::string refusalOf(const std::string& path) { return test::netcdfRefusalOf(path); }

TEST(NetcdfReader, ARecordVariableCutShortIsRefused) {
    // Latitude as the record (unlimited) dimension of a netCDF-3 file: the
    // values are spread over the records, and end within the last one.
    test::TempDir dir;
    const std::string path = dir.file("records.nc");
    RawFile f(path, 0);
    // With latitude unlimited, both lat and z are record variables. One record holds 8 bytes of
    // latitude and 5 * 4 bytes of z, 28 in all, repeated six times at the end of the file.
    const int lat = f.dim("lat", NC_UNLIMITED), lon = f.dim("lon", 5);
    const int latVar = f.var("lat", NC_DOUBLE, {lat}, "degrees_north"), lonVar = f.var("lon", NC_DOUBLE, {lon}, "degrees_east");
    const int z = f.var("z", NC_FLOAT, {lat, lon});
    nc_enddef(f.id);
    const std::vector<double> lo = test::steps(0, 10, 5);
    nc_put_var_double(f.id, lonVar, lo.data());
    for (std::size_t i = 0; i < 6; ++i) {
        const double la = 10.0 * static_cast<double>(i);
        const std::size_t start[2] = {i, 0}, count[2] = {1, 5};
        nc_put_var1_double(f.id, latVar, &i, &la);
        // The last column holds the record number, so the northernmost row, record 5 at latitude
        // 50, must show 5 as value(1, 5).
        const float row[5] = {1, 2, 3, 4, static_cast<float>(i)};
        nc_put_vara_float(f.id, z, start, count, row);
    }
    f.close();
    EXPECT_EQ(readNetcdfDataGrid(3, path, "").value(1, 5), 5.0f);
    const std::string whole = test::readFile(path);
    // Cuts of 1 and 4 bytes end inside the last record's z values. A cut of 30 removes that whole
    // record of 28 bytes and 2 bytes of z from the one before.
    for (const std::size_t cut : {std::size_t{1}, std::size_t{4}, std::size_t{30}}) {
        SCOPED_TRACE(cut);
        dir.write("records.nc", whole.substr(0, whole.size() - cut));
        const std::string why = refusalOf(path);
        EXPECT_NE(why.find("the file ends before the values of variable \"z\""), std::string::npos) << why;
    }
}

TEST(NetcdfReader, DeclaredSizesBeyondTheFileAreRefusedBeforeAnythingIsRead) {
    // A few KiB declaring a billion longitudes (netCDF-4) or 200 million
    // (CDF-5), none of them written: refused before the coordinates are read,
    // so without the memory they would take.
    test::TempDir dir;
    // The declared size of z is 3 rows * n columns * 2 bytes: 6000000000 for the first case and
    // 1200000000 for the second. The two formats are refused by different checks, hence the
    // different words.
    const struct {
        int mode;
        std::size_t n;
        const char* words;
    } cases[] = {{NC_NETCDF4, 1000000000, "variable \"z\" declares 6000000000 bytes of values, more than the file's"},
                 {NC_64BIT_DATA, 200000000, "the file ends before the values of variable \"z\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        const std::string path = dir.file("huge.nc");
        RawFile f(path, c.mode);
        int old = 0;
        // Without this the library would write fill values for the whole declared extent of the
        // CDF-5 file. The previous mode comes back in old, which the call requires and nothing
        // uses.
        nc_set_fill(f.id, NC_NOFILL, &old);
        const int lat = f.dim("lat", 3), lon = f.dim("lon", c.n);
        const int latVar = f.var("lat", NC_DOUBLE, {lat}, "degrees_north");
        f.var("lon", NC_DOUBLE, {lon}, "degrees_east");
        f.var("z", NC_SHORT, {lat, lon});
        nc_enddef(f.id);
        const double la[3] = {0, 1, 2};
        nc_put_var_double(f.id, latVar, la);
        f.close();
        // A CDF-5 file cut to its first 2 KiB (the header and the latitudes):
        // the library makes it as long as its header says.
        if (c.mode != NC_NETCDF4) std::filesystem::resize_file(path, 2048);
        const std::string why = refusalOf(path);
        EXPECT_NE(why.find(c.words), std::string::npos) << why;
    }
}

TEST(NetcdfReader, CoordinatesWhoseChunksWereNeverWrittenAreRefusedBeforeTheyAreRead) {
    // 200 million longitudes declared in chunks, none written, in a file
    // large enough (another variable of 2 MB) to hold them deflated: refused
    // by the chunks stored, before 1.6 GB are taken for them.
    test::TempDir dir;
    const std::string path = dir.file("unwritten.nc");
    RawFile f(path, NC_NETCDF4);
    const int lat = f.dim("lat", 3), lon = f.dim("lon", 200000000), pad = f.dim("pad", 2 << 20);
    const int latVar = f.var("lat", NC_DOUBLE, {lat}, "degrees_north");
    const int lonVar = f.var("lon", NC_DOUBLE, {lon}, "degrees_east");
    // 200000000 / 1048576 is about 190.7, so the longitudes need 191 chunks, the count the refusal
    // must give.
    const std::size_t chunk = 1 << 20;
    nc_def_var_chunking(f.id, lonVar, NC_CHUNKED, &chunk);
    f.var("z", NC_SHORT, {lat, lon});
    // One-dimensional, so z stays the only 2-D candidate. Deflate shrinks data by about 1032 to 1
    // at best, which would bring the 1.6 GB of longitudes to some 1.55 MB; these 2 MB make the
    // file larger than that, so its size alone cannot rule them out.
    const int padVar = f.var("noise", NC_UBYTE, {pad});
    nc_enddef(f.id);
    const double la[3] = {0, 1, 2};
    nc_put_var_double(f.id, latVar, la);
    std::vector<unsigned char> noise(2 << 20);
    // The fixed seed makes the same file on every run.
    std::mt19937 rng(3);
    for (unsigned char& b : noise) b = static_cast<unsigned char>(rng());
    nc_put_var_uchar(f.id, padVar, noise.data());
    f.close();
    const std::string why = refusalOf(path);
    EXPECT_NE(why.find("the coordinate \"lon\" declares 200000000 values, but only 0 of its 191 chunks are stored"),
              std::string::npos)
        << why;
}

TEST(NetcdfReader, AScaleFactorThatCannotUnpackIsRefused) {
    test::TempDir dir;
    const struct {
        const char* what;
        double scale;   // NaN: a text attribute instead
        bool text;
        const char* words;
    } cases[] = {{"zero", 0.0, false, "the scale_factor of variable \"z\" is 0"},
                 {"not a number", NaN, false, "the scale_factor of variable \"z\" is too large, or not a number"},
                 {"text", 0.0, true, "the scale_factor of variable \"z\" is text, not a number"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NetcdfFile f = gridFile(test::steps(0, 10, 4), test::steps(0, 10, 3), field, NetcdfType::Short);
        // The text flag picks the branch: when false, the scale is written as a number, NaN
        // included; when true, the attribute is added below and the scale is not used.
        if (!c.text) f.variables[0].numbers = {{"scale_factor", c.scale}};
        const std::string path = dir.file("scale.nc");
        tools::writeNetcdfFile(path, f);
        // The writer's numbers list holds only numeric attributes, so the file is reopened for the
        // text one. nc_redef returns it to define mode, where a new attribute may be added. "0.1"
        // would parse as a number, yet it must be refused for its type.
        if (c.text) {
            int id = -1, z = -1;
            ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &id), NC_NOERR);
            nc_inq_varid(id, "z", &z);
            nc_redef(id);
            nc_put_att_text(id, z, "scale_factor", 3, "0.1");
            nc_close(id);
        }
        const std::string why = refusalOf(path);
        EXPECT_NE(why.find(c.words), std::string::npos) << why;
    }
}

// Reads good and bad files under the run's traps; exits 0 when nothing trapped
// and every result is as it should be.
[[noreturn]] void readUnderTraps(const std::string& dirPath) {
    // From here on an invalid operation, a division by zero or an overflow raises SIGFPE and kills
    // the process, so the parent sees no exit code of 0.
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    bool ok = true;
    const std::vector<std::string> good = {"nan.nc", "packed.nc"}, bad = {"inf.nc", "huge.nc", "scale.nc"};
    for (const std::string& name : good) {
        const DataGrid g = readNetcdfDataGrid(3, dirPath + "/" + name, "");
        ok = ok && g.missingCount == 1 && mantleKindNumber(mantleGridKindOf(g)) == 1;
        // The missing point of both files is at longitude 10, latitude 10. Samples such as (5,
        // 7.5) and (12.5, 7.5) have it as a corner of their cell and may be unknown, but must not
        // compute with a NaN.
        for (const double lo : {0.0, 5.0, 12.5, 30.0})
            for (const double la : {0.0, 7.5, 20.0}) {
                const GridSample s = sampleDataGrid(g, lo, la);
                ok = ok && (s.unknown || std::isfinite(s.value));
            }
    }
    // Refusing is not enough: the IoError has to be thrown before any operation that traps on the
    // bad number.
    for (const std::string& name : bad) {
        try {
            readNetcdfDataGrid(3, dirPath + "/" + name, "");
            ok = false;
        } catch (const IoError&) {
        }
    }
    // The child must end by exiting, since a death test whose statement returns counts as failed.
    std::exit(ok ? 0 : 1);
}

TEST(NetcdfReaderDeathTest, ValuesNeverReachATrappedOperation) {
    test::TempDir dir;
    const std::vector<double> lon = test::steps(0, 10, 4), lat = test::steps(0, 10, 3);
    // Makes a grid function that is longitude plus latitude, 0 to 50, except for one special value
    // at the inner point (10, 10).
    auto one = [](double special) {
        return [special](double lo, double la) { return lo == 10 && la == 10 ? special : lo + la; };
    };
    // A signalling NaN among floats, a packed short with its fill value.
    NetcdfFile nan = gridFile(lon, lat, one(std::numeric_limits<double>::signaling_NaN()), NetcdfType::Float);
    // All five files are written in the parent, where the traps are off; converting a signalling
    // NaN to float raises the invalid flag by itself. The names must match the lists in
    // readUnderTraps.
    tools::writeNetcdfFile(dir.file("nan.nc"), nan);
    NetcdfFile packed = gridFile(lon, lat, one(-1), NetcdfType::Short);
    // Raw 0 to 50 unpack to -5 up to -4.5. The raw -1 is the fill, which must be recognized before
    // scaling.
    packed.variables[0].numbers = {{"_FillValue", -1}, {"scale_factor", 0.01}, {"add_offset", -5}};
    tools::writeNetcdfFile(dir.file("packed.nc"), packed);
    tools::writeNetcdfFile(dir.file("inf.nc"), gridFile(lon, lat, one(-std::numeric_limits<double>::infinity())));
    NetcdfFile huge = gridFile(lon, lat, one(1e308));
    // 1e308 * 10 exceeds the largest double, about 1.8e308, so the reader has to refuse the value
    // without trapping on the product.
    huge.variables[0].numbers = {{"scale_factor", 10}};
    tools::writeNetcdfFile(dir.file("huge.nc"), huge);
    NetcdfFile scale = gridFile(lon, lat, one(1), NetcdfType::Short);
    // The scale is itself finite, but a raw value of 10 would already unpack to 1e309, so no short
    // grid like this one can be unpacked with it.
    scale.variables[0].numbers = {{"scale_factor", 1e308}};
    tools::writeNetcdfFile(dir.file("scale.nc"), scale);
    EXPECT_EXIT(readUnderTraps(dir.path.string()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace lf
