// Labels of RasterReaderRun.*: e2e
// GeoTIFFs written by GDAL's own gdal_translate from netCDF grids the
// project's tools write: each samples to the same bits as the grid it came
// from, read whole or in part, and what the program cannot use is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "column/sampling.h"
#include "common/run_errors.h"
#include "datasets/dataset_notes.h"
#include "datasets/netcdf_reader.h"
#include "datasets/raster_reader.h"
#include "lib/dataset_generator.h"
#include "lib/netcdf_writer.h"
#include "support/test_io.h"
#include "sys/child_process.h"
#include "support/test_lattice.h"

namespace lf {
namespace {

using tools::NetcdfFile;
using tools::NetcdfType;
using tools::NetcdfVariable;

// Runs a GDAL tool with the arguments; fails the test when it does not end well.
void gdal(const std::string& tool, const std::vector<std::string>& args, const test::TempDir& dir) {
    // getenv gives a null pointer when PATH is unset, and the two usual directories are searched
    // instead.
    const char* path = std::getenv("PATH");
    sys::ChildRun run;
    run.program = sys::findOnPath(tool, path ? path : "/usr/bin:/bin");
    // A fatal assertion ends only the function it stands in: after a failure here translate
    // returns as usual and the calling test goes on to its next statement. The message carries the
    // cause, since what follows may fail for want of the output file.
    ASSERT_FALSE(run.program.empty()) << tool << " is not installed (Debian: gdal-bin; scripts/install-deps.sh)";
    // The argument list starts with the program's own name, as argv[0]; what the caller passes
    // comes after it.
    run.args = {tool};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.environment = sys::currentEnvironment();
    run.stdoutFile = dir.file(tool + ".out");
    // The tool's error output goes to a file so that the assertion at the end can quote it.
    run.stderrFile = dir.file(tool + ".err");
    run.timeLimit = std::chrono::seconds(120);
    const sys::ChildEnd end = sys::runChild(run);
    ASSERT_TRUE(end.succeeded()) << tool << ": " << end.describe() << "\n" << test::readFile(run.stderrFile);
}

// gdal_translate SOURCE OUT with the creation options and any other arguments.
void translate(const std::string& source, const std::string& out, const std::vector<std::string>& options,
               const test::TempDir& dir) {
    // Quiet mode first, then the options, then the two paths: source before output, whatever the
    // options are.
    std::vector<std::string> a = {"-q"};
    a.insert(a.end(), options.begin(), options.end());
    a.push_back(source);
    a.push_back(out);
    gdal("gdal_translate", a, dir);
}

// A grid of one type on the lattice, values varying from cell to cell, some
// missing: the fill value, and NaN in floating types.
struct Grid {
    const char* what;
    // Either axis may ascend or descend. The netCDF file is written in this order, so a descending
    // axis tests that the readers bring both orders to the same grid.
    std::vector<double> lon, lat;   // in the file's order
    NetcdfType type;
    std::vector<std::string> options;   // of gdal_translate
    bool packed = false;                // scale_factor and add_offset
    // The registration the raster reader is expected to report for the translated file. It is not
    // written to the netCDF file: the one "gridline" case gets it from the AREA_OR_POINT=Point
    // metadata among its options.
    const char* registration = "pixel";
};

// Builds the file in memory for writeNetcdfFile: the two axes and one variable z, latitude varying
// slowest. The same fill goes to the generator of the values and to the _FillValue attribute; were
// they to differ, the gaps would be read as ordinary numbers.
NetcdfFile fileOf(const Grid& g, double fill) {
    NetcdfFile f;
    f.axes = {{"lat", g.lat, "degrees_north"}, {"lon", g.lon, "degrees_east"}};
    NetcdfVariable z;
    z.dims = {"lat", "lon"};
    z.type = g.type;
    // The two narrow integer types ask the generator for small values; the other types do not.
    const bool small = g.type == NetcdfType::Short || g.type == NetcdfType::Byte;
    z.values = test::varyingValues(g.lat, g.lon, small, fill);
    z.numbers = {{"_FillValue", fill}};
    // Both numbers are pushed under the one if, joined by the comma. A stored 10 then stands for
    // 10 * 0.5 + 3 = 8, while the fill value is compared with the stored number, before unpacking.
    if (g.packed) z.numbers.push_back({"scale_factor", 0.5}), z.numbers.push_back({"add_offset", 3});
    f.variables = {z};
    return f;
}

// 400 random points and 7 x 7 chosen ones, 449 in all. The seed is fixed, so a failure comes back
// on the next run. The random ranges go past the date line, past a full turn and past both poles
// on purpose, to reach the wrapping and the edges of the sampling.
std::vector<SamplePoint> samplePoints() {
    std::vector<SamplePoint> p;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> lon(-190, 370), lat(-95, 95);
    for (int k = 0; k < 400; ++k) p.push_back({lon(rng), lat(rng)});
    // Points on the seam and the poles and a hair's breadth from them, where rounding could pick
    // another cell. 175 and 85 are also the outermost centres of the grid whose cells run from
    // -175 to 175 and from -85 to 85.
    for (const double lo : {-180.0, -179.99999, 0.0, 175.0, 179.999995, 180.0, 359.99999})
        for (const double la : {-90.0, -89.999995, -85.0, 0.0, 85.0, 89.99999, 90.0}) p.push_back({lo, la});
    return p;
}

// The sizes are asserted first, which ends the comparison when they differ. Origins and steps must
// then be exactly equal, not just close, because the sampled bits depend on them.
void expectSameSamples(const DataGrid& a, const DataGrid& b, const std::vector<SamplePoint>& points) {
    ASSERT_EQ(a.nLon, b.nLon);
    ASSERT_EQ(a.nLat, b.nLat);
    EXPECT_EQ(a.lonMin, b.lonMin);
    EXPECT_EQ(a.dLon, b.dLon);
    EXPECT_EQ(a.latMax, b.latMax);
    EXPECT_EQ(a.dLat, b.dLat);
    for (const SamplePoint& p : points)
        for (const UnknownCorners rule : {UnknownCorners::Missing, UnknownCorners::MissingOrAge200}) {
            // Each point is sampled under both rules for unknown corners, so two grids that differ
            // only in which corners count as unknown do not pass by agreeing under one rule.
            const GridSample x = sampleDataGrid(a, p.lon, p.lat, rule), y = sampleDataGrid(b, p.lon, p.lat, rule);
            std::uint64_t bx, by;
            // The bits are compared, not the numbers: two NaNs of the same bits are then equal,
            // which == would deny, and 0.0 differs from -0.0, which == would not see.
            std::memcpy(&bx, &x.value, sizeof bx);
            std::memcpy(&by, &y.value, sizeof by);
            EXPECT_EQ(bx, by) << "at " << p.lon << ", " << p.lat << ": " << x.value << " against " << y.value;
            EXPECT_EQ(x.unknown, y.unknown) << "at " << p.lon << ", " << p.lat;
        }
}

// Declares geographic degrees on the output without moving or resampling any value.
const std::vector<std::string> lonLat = {"-a_srs", "EPSG:4326"};

// The first list is taken by value, so the caller's list, often one shared by several cases, is
// left as it was.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Takes each grid through gdal_translate and compares three reads: the netCDF grid whole, as the
// reference, the GeoTIFF whole, and the GeoTIFF in part. The cases vary the value type, tiles or
// strips, the compression, the order of the axes and the extent.
TEST(RasterReader, GeoTiffsSampleAsTheNetcdfGridsTheyCameFrom) {
    test::TempDir dir;
    // 37 longitudes from -180 to 180, so the first and last columns lie on the same meridian, and
    // 19 latitudes from pole to pole.
    const std::vector<double> lon = test::steps(-180, 10, 37), lat = test::steps(-90, 10, 19);
    const std::vector<double> latUp(lat.rbegin(), lat.rend()), lonDown(lon.rbegin(), lon.rend());
    // On 37 x 19 values, tiles of 16 x 16 make 3 x 2 tiles, and those at the right and the bottom
    // reach beyond the raster: 3 * 16 = 48 columns for 37, 2 * 16 = 32 rows for 19. The reader has
    // to leave that padding out.
    const std::vector<std::string> tiled = {"-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16"};
    const std::vector<Grid> grids = {
        {"int16 with nodata, deflated tiles", lon, lat, NetcdfType::Short, with(tiled, {"-co", "COMPRESS=DEFLATE"})},
        {"int16 with nodata, LZW strips", lon, lat, NetcdfType::Short, {"-co", "COMPRESS=LZW", "-co", "BLOCKYSIZE=3"}},
        {"float32, deflated strips", lon, lat, NetcdfType::Float, {"-co", "COMPRESS=DEFLATE", "-co", "BLOCKYSIZE=4"}},
        {"float32, LZW tiles, north first", lon, latUp, NetcdfType::Float, with(tiled, {"-co", "COMPRESS=LZW"})},
        {"double, plain strips, longitudes descending", lonDown, lat, NetcdfType::Double, {}},
        {"packed int16 (scale and offset), deflated tiles", lon, lat, NetcdfType::Short,
         with(tiled, {"-co", "COMPRESS=DEFLATE"}), true},
        {"bytes, plain tiles", lon, lat, NetcdfType::Byte, tiled},
        {"cell centres around the circle, deflated tiles", test::steps(-175, 10, 36), test::steps(-85, 10, 18), NetcdfType::Float,
         with(tiled, {"-co", "COMPRESS=DEFLATE"})},
        {"regional, LZW strips", test::steps(-30, 2.5, 25), test::steps(10, 2.5, 13), NetcdfType::Double,
         {"-co", "COMPRESS=LZW", "-co", "BLOCKYSIZE=5"}},
        {"values posted at points", lon, lat, NetcdfType::Float, with(tiled, {"-mo", "AREA_OR_POINT=Point"}), false,
         "gridline"},
    };
    const std::vector<SamplePoint> points = samplePoints();
    for (const Grid& g : grids)
        for (const bool srs : {true, false}) {   // a coordinate system declared, or none (taken as degrees)
            SCOPED_TRACE(std::string(g.what) + (srs ? ", EPSG:4326" : ", no coordinate system"));
            // A signed byte holds -128 to 127, so -9999 would not fit and bytes take -99.
            const double fill = g.type == NetcdfType::Byte ? -99 : -9999;
            const std::string nc = dir.file("grid.nc"), tif = dir.file("grid.tif");
            tools::writeNetcdfFile(nc, fileOf(g, fill));
            // The names are used again on each turn. Removing the last GeoTIFF makes sure that a
            // translation that fails cannot leave the previous turn's raster to be read in its
            // place.
            std::filesystem::remove(tif);
            translate(nc, tif, srs ? with(g.options, lonLat) : g.options, dir);
            const DataGrid ncWhole = readNetcdfDataGrid(3, nc, "");
            // All the summaries compared use the same three cuts, because counts such as aboveTop
            // depend on them.
            ValueSummary wholeSummary(ValueCuts{0, 500, 1500}), partSummary(ValueCuts{0, 500, 1500});
            // A null list of points asks for the whole raster; a list asks for the parts those
            // points need.
            const DataGrid tifWhole = readRasterDataGrid(3, tif, nullptr, &wholeSummary);
            const DataGrid tifPart = readRasterDataGrid(3, tif, &points, &partSummary);
            EXPECT_EQ(std::string(dataFileKindName(tifWhole.fileKind)), "GeoTIFF");
            EXPECT_EQ(tifWhole.registration, g.registration);
            EXPECT_FALSE(tifWhole.inPart);
            EXPECT_TRUE(tifPart.inPart);
            // The type of the stored values must survive the translation: a packed 16-bit grid,
            // for one, has to be held in the same type from either file.
            EXPECT_EQ(tifWhole.values.type, ncWhole.values.type);
            EXPECT_EQ(tifWhole.missingCount, ncWhole.missingCount);
            expectSameSamples(ncWhole, tifWhole, points);
            // The partial read is held against the whole netCDF grid, so a block wrongly left out
            // shows as a differing value or unknown flag at one of the points.
            expectSameSamples(ncWhole, tifPart, points);
            // The summaries describe what each read holds, as the netCDF reader's do.
            const ValueSummary pass = summarizeValues(ncWhole, ValueCuts{0, 500, 1500});
            EXPECT_EQ(wholeSummary.present, pass.present);
            EXPECT_EQ(wholeSummary.missing, pass.missing);
            EXPECT_EQ(wholeSummary.min, pass.min);
            EXPECT_EQ(wholeSummary.max, pass.max);
            EXPECT_EQ(wholeSummary.aboveTop, pass.aboveTop);
            // A partial read summarizes only the values it holds, so its two counts add up to the
            // values held and not to the size of the raster.
            EXPECT_EQ(partSummary.present + partSummary.missing, tifPart.values.count);
        }
}

TEST(RasterReader, OnlyTheBlocksHoldingTheSamplesAreRead) {
    test::TempDir dir;
    // 64 x 64 values one degree apart, so that blocks divide it evenly: 4 x 4 = 16 tiles of 16 x
    // 16, or 64 / 8 = 8 strips of 8 rows.
    const Grid g{"tiles", test::steps(0, 1, 64), test::steps(0, 1, 64), NetcdfType::Float, {}};
    const std::string nc = dir.file("grid.nc"), tiles = dir.file("tiles.tif"), strips = dir.file("strips.tif");
    tools::writeNetcdfFile(nc, fileOf(g, -9999));
    translate(nc, tiles, with(lonLat, {"-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16", "-co",
                                       "COMPRESS=DEFLATE"}),
              dir);
    translate(nc, strips, with(lonLat, {"-co", "BLOCKYSIZE=8"}), dir);
    // A point inside one tile; one at a corner of four; both (five tiles).
    const struct {
        std::vector<SamplePoint> at;
        // The blocks expected follow from the four nodes around each point. With north first, row
        // r holds latitude 63 - r. Point (15.5, 47.5) needs columns 15 and 16 and rows 15 and 16:
        // two tile columns by two tile rows are 4 tiles, and rows 15 and 16 fall in strips 1 and
        // 2. Point (5.5, 5.5) needs columns 5 and 6 and rows 57 and 58: one tile, and strip 7. The
        // two share no block, hence 5 tiles and 3 strips.
        std::size_t tiles, strips;
    } cases[] = {{{{5.5, 5.5}}, 1, 1}, {{{15.5, 47.5}}, 4, 2}, {{{5.5, 5.5}, {15.5, 47.5}}, 5, 3}};
    // A side-car file beside the raster is neither read (its offset would
    // move every value) nor written.
    const DataGrid before = readRasterDataGrid(3, tiles);
    dir.write("tiles.tif.aux.xml",
              "<PAMDataset><PAMRasterBand band=\"1\"><Offset>1000</Offset></PAMRasterBand></PAMDataset>\n");
    const DataGrid after = readRasterDataGrid(3, tiles);
    EXPECT_EQ(after.values.type, before.values.type);
    // One known node is enough here: an offset taken from the side-car file would shift it by
    // 1000.
    EXPECT_EQ(after.value(2, 2), before.value(2, 2));
    EXPECT_FALSE(std::filesystem::exists(dir.file("strips.tif.aux.xml")));
    for (const auto& c : cases) {
        const DataGrid t = readRasterDataGrid(3, tiles, &c.at);
        EXPECT_EQ(t.partRead.blocksRead, c.tiles) << c.at[0].lon;
        EXPECT_EQ(t.partRead.blocks, 16u);
        EXPECT_EQ(std::string(t.partRead.blockName), "tiles");
        const DataGrid s = readRasterDataGrid(3, strips, &c.at);
        EXPECT_EQ(s.partRead.blocksRead, c.strips) << c.at[0].lon;
        EXPECT_EQ(s.partRead.blocks, 8u);
        EXPECT_EQ(std::string(s.partRead.blockName), "strips");
    }
}

// A virtual raster over band 1 of source with another geotransform (nodata -9999).
std::string virtualRaster(const test::TempDir& dir, const std::string& name, const std::string& source,
                          const std::string& geotransform, const char* type = "Int16") {
    // The size is fixed, so the source must have 37 x 19 values. The geotransform only gives the
    // stored cells other coordinates; no value changes its place in the raster. The nodata value
    // is the fill that the callers give fileOf, so missing values stay missing.
    return dir.write(name, "<VRTDataset rasterXSize=\"37\" rasterYSize=\"19\"><SRS>EPSG:4326</SRS><GeoTransform>" +
                               geotransform + "</GeoTransform><VRTRasterBand dataType=\"" + type +
                               "\" band=\"1\"><NoDataValue>-9999</NoDataValue><SimpleSource><SourceFilename>" + source +
                               "</SourceFilename><SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>");
}

// The same stored values are given geotransforms that run the other way, so each raster is a
// mirror image of the plain one. The reader must still deliver north first and west first, whole
// and in part.
TEST(RasterReader, RowsStoredSouthFirstAndColumnsEastFirstAreTurnedRound) {
    test::TempDir dir;
    const Grid g{"plain", test::steps(-180, 10, 37), test::steps(-90, 10, 19), NetcdfType::Float, {}};
    const std::string nc = dir.file("grid.nc"), north = dir.file("north.tif");
    tools::writeNetcdfFile(nc, fileOf(g, -9999));
    const std::vector<std::string> tiled = {"-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16",
                                            "-co", "COMPRESS=DEFLATE"};
    translate(nc, north, with(lonLat, tiled), dir);
    const DataGrid plain = readRasterDataGrid(3, north);
    const struct {
        const char* name;
        // In order: the outer corner of the first cell in x, the step per column, a rotation term,
        // the corner in y, a rotation term, the step per row. With 185 and -10 the first column's
        // centre is 180 and the last one's 180 - 36 * 10 = -180; with -95 and 10 the rows go from
        // -90 up to 90.
        std::string geotransform;
        bool southFirst, eastFirst;
    } cases[] = {{"south.tif", "-185, 10, 0, -95, 0, 10", true, false},
                 {"east.tif", "185, -10, 0, 95, 0, -10", false, true},
                 {"both.tif", "185, -10, 0, -95, 0, 10", true, true}};
    const std::vector<SamplePoint> points = samplePoints();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tif = dir.file(c.name);
        translate(virtualRaster(dir, std::string(c.name) + ".vrt", north, c.geotransform, "Float32"), tif, tiled, dir);
        const DataGrid turned = readRasterDataGrid(3, tif), part = readRasterDataGrid(3, tif, &points);
        ASSERT_EQ(turned.nLat, plain.nLat);
        ASSERT_EQ(turned.nLon, plain.nLon);
        // The origin is that of the grid after turning, whichever corner the file starts from: the
        // westernmost and northernmost cell centres, half a cell inside the outer edges at -185
        // and 95.
        EXPECT_EQ(turned.lonMin, -180);
        EXPECT_EQ(turned.latMax, 90);
        for (int i = 1; i <= plain.nLat; ++i)
            for (int j = 1; j <= plain.nLon; ++j) {
                // Indices start at 1, so the mirror of row i is nLat + 1 - i. In the raster stored
                // south first, row 1 (latitude 90) is the last row stored, which the plain grid
                // holds as its row 19.
                const int pi = c.southFirst ? plain.nLat + 1 - i : i, pj = c.eastFirst ? plain.nLon + 1 - j : j;
                // Whether a value is missing is compared first; the values themselves are compared
                // only where both grids have one.
                ASSERT_EQ(turned.missing(i, j), plain.missing(pi, pj)) << i << ", " << j;
                if (!plain.missing(pi, pj)) {
                    ASSERT_EQ(turned.value(i, j), plain.value(pi, pj)) << i << ", " << j;
                }
            }
        expectSameSamples(turned, part, points);
    }
}

// The refusal of the raster read whole and in part, checked to name unit 3
// and the file; "not refused" when it reads.
std::string refusalOf(const std::string& path) {
    std::string first;
    const std::vector<SamplePoint> points = samplePoints();
    // The whole read comes first because the partial one is judged by its outcome. The cast gives
    // both elements one pointer type, without which the list's type could not be deduced.
    for (const std::vector<SamplePoint>* p : {static_cast<const std::vector<SamplePoint>*>(nullptr), &points}) {
        std::string what = "not refused";
        try {
            // The grid is dropped: only whether the read throws matters. An exception of another
            // type is not caught here and fails the test.
            readRasterDataGrid(3, path, p);
        } catch (const IoError& e) {
            EXPECT_EQ(e.unit, 3);
            EXPECT_EQ(e.file, path);
            what = e.what_;
        }
        if (p == nullptr) {
            // The wording returned is that of the whole read. The partial read may word its
            // refusal differently, but it may not succeed where the whole read was refused.
            first = what;
        } else if (first != "not refused") {
            EXPECT_NE(what, "not refused") << "read in part, after " << first;
        }
    }
    return first;
}

TEST(RasterReader, RastersThatAreNotLongitudeLatitudeGridsAreRefusedByName) {
    test::TempDir dir;
    const Grid g{"plain", test::steps(-180, 10, 37), test::steps(-90, 10, 19), NetcdfType::Short, {}};
    const std::string nc = dir.file("grid.nc");
    tools::writeNetcdfFile(nc, fileOf(g, -9999));
    const std::string good = dir.file("good.tif");
    translate(nc, good, with(lonLat, {"-co", "TILED=YES", "-co", "BLOCKXSIZE=16", "-co", "BLOCKYSIZE=16", "-co",
                                      "COMPRESS=DEFLATE"}),
              dir);
    // A rotated geotransform, through a virtual raster over the good one.
    const std::string vrt = virtualRaster(dir, "rotated.vrt", good, "-185, 10, 0.5, 95, 0.25, -10");
    const struct {
        const char* name;
        // The -a_ullr options give the outer corners, upper left then lower right, over the same
        // 37 x 19 cells. From -200 to 170 is 370 / 37 = 10 degrees a cell, so the centres run from
        // -195 to 165; from 100 to -90 is 190 / 19 = 10, so from 95 to -85. Latitude 95 is what no
        // grid in degrees can have.
        std::vector<std::string> options;
        // Looked for anywhere in the refusal, so text before and after it may change, but these
        // words may not.
        std::string words;
    } cases[] = {
        {"utm.tif", {"-a_srs", "EPSG:32633", "-a_ullr", "500000", "4000000", "870000", "3810000"},
         "is in the projected coordinate system \"WGS 84 / UTM zone 33N\" (EPSG:32633), not in geographic longitude "
         "and latitude"},
        {"nosrs-metres.tif", {"-a_ullr", "500000", "4000000", "870000", "3810000"},
         "declares no coordinate system, and the centres of its cells (its geotransform holds 5e+05) are not degrees"},
        {"nosrs-beyond.tif", {"-a_ullr", "-200", "100", "170", "-90"},
         "declares no coordinate system, and the centres of its cells (longitudes -195 to 165, latitudes 95 to -85)"},
        {"geocentric.tif", {"-a_srs", "EPSG:4978"}, "is in the coordinate system \"WGS 84\", not in geographic longitude and latitude"},
        {"complex.tif", {"-a_srs", "EPSG:4326", "-ot", "CInt16"}, "holds complex numbers"},
        {"zero-scale.tif", {"-a_srs", "EPSG:4326", "-a_scale", "0"}, "scale of band 1 of the GeoTIFF is 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tif = dir.file(c.name);
        translate(nc, tif, c.options, dir);
        const std::string why = refusalOf(tif);
        EXPECT_NE(why.find(c.words), std::string::npos) << why;
    }
    {
        const std::string tif = dir.file("rotated.tif");
        // No options: the rotated geotransform has to reach the GeoTIFF as the virtual raster
        // gives it.
        translate(vrt, tif, {}, dir);
        const std::string why = refusalOf(tif);
        EXPECT_NE(why.find("the geotransform of the GeoTIFF is rotated or sheared (its terms 0.5 and 0.25"),
                  std::string::npos)
            << why;
    }
    // Cut short: the file's last bytes gone, the last tiles with them.
    const std::string bytes = test::readFile(good);
    // The subtraction is unsigned, so the raster must be longer than 200 bytes for this to shorten
    // it.
    const std::string cut = dir.write("cut.tif", bytes.substr(0, bytes.size() - 200));
    const std::string why = refusalOf(cut);
    EXPECT_NE(why.find("(the file is cut short)"), std::string::npos) << why;
    // The control: the uncut raster reads, so the refusal of its shortened copy comes from the cut
    // alone.
    EXPECT_EQ(refusalOf(good), "not refused");
}

// Whole runs on the example's grid: the five datasets as GeoTIFFs give the
// console, the log and the new grid the same five datasets as netCDF give,
// and a GeoTIFF cut short stops the run with status 2.
TEST(RasterReaderRun, AWholeRunOnGeoTiffsIsTheRunOnTheNetcdfGrids) {
    test::TempDir dir;
    tools::DatasetRequest lattice;
    // A step of 2.5 degrees gives 360 / 2.5 + 1 = 145 longitudes and 180 / 2.5 + 1 = 73 latitudes,
    // the size looked for in the error output further down.
    lattice.dLon = lattice.dLat = 2.5;
    std::filesystem::create_directories(dir.path / "nc");
    const tools::DatasetSetFiles nc =
        tools::writeDatasetSetWith((dir.path / "nc").string(), lattice, false,
                                   [](const std::string& path, const tools::DatasetRequest& r) {
                                       tools::writeNetcdfDataset(path, r);
                                   });
    // This is the order in which the program takes the datasets on its command line. Both lists
    // must keep it, as the entries at the same index are also paired when the logs are compared.
    std::vector<std::string> ncFiles = {nc.elevation, nc.heatFlow, nc.seafloorAge, nc.crustalThickness, nc.mantle};
    std::vector<std::string> tifFiles;
    for (std::size_t k = 0; k < ncFiles.size(); ++k) {
        tifFiles.push_back(dir.file("d" + std::to_string(k) + ".tif"));
        translate(ncFiles[k], tifFiles.back(),
                  with(lonLat, {"-co", "TILED=YES", "-co", "BLOCKXSIZE=32", "-co", "BLOCKYSIZE=32", "-co",
                                "COMPRESS=DEFLATE"}),
                  dir);
    }
    const std::string ex = std::string(LF_SOURCE_DIR) + "/examples/";
    // The log comes first, then the parameters and the old grid, the five datasets, and last the
    // new grid to write. The name keeps the log and the new grid of each run apart, so the runs
    // can be compared afterwards.
    auto run = [&](const std::string& name, const std::vector<std::string>& datasets) {
        std::vector<std::string> args = {"--batch", dir.file(name + ".log"), ex + "earth.params", ex + "global.feg"};
        args.insert(args.end(), datasets.begin(), datasets.end());
        args.push_back(dir.file(name + ".feg"));
        return test::runExe(args, test::RunSetup{});
    };
    const test::ExeResult a = run("nc", ncFiles), b = run("tif", tifFiles);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(test::readFile(dir.file("nc.feg")), test::readFile(dir.file("tif.feg")));
    std::string logA = test::readFile(dir.file("nc.log")), logB = test::readFile(dir.file("tif.log"));
    // Each search starts again from the front after a replacement and ends because "D" cannot
    // contain a path. Nothing but the dataset names is masked, so any other difference between the
    // logs still fails the comparison.
    for (std::size_t k = 0; k < ncFiles.size(); ++k) {
        // The log names the files it read: the same names either way.
        for (std::size_t at; (at = logA.find(ncFiles[k])) != std::string::npos;) logA.replace(at, ncFiles[k].size(), "D");
        for (std::size_t at; (at = logB.find(tifFiles[k])) != std::string::npos;) logB.replace(at, tifFiles[k].size(), "D");
    }
    EXPECT_EQ(logA, logB);
    EXPECT_NE(b.err.find("elevations, GeoTIFF, 145 x 73 values (nLon x nLat), read in part"), std::string::npos) << b.err;

    const std::string bytes = test::readFile(tifFiles[0]);
    std::vector<std::string> cut = tifFiles;
    // Only the first dataset, the elevations, is cut, to two thirds of its bytes; the other four
    // stay whole, so the error has to name this file.
    cut[0] = dir.write("cut.tif", bytes.substr(0, bytes.size() * 2 / 3));
    const test::ExeResult c = run("cut", cut);
    EXPECT_EQ(c.status, exitIoError) << c.err;
    // GDAL's own messages are the error's text, never lines of their own.
    EXPECT_EQ(c.err.find("ERROR"), std::string::npos) << c.err;
    // The program must report the unit and the path as given on the command line, not just end
    // with the right status.
    EXPECT_NE(c.err.find("run-time error on unit 3 (file \"" + cut[0] + "\")"), std::string::npos) << c.err;
}

} // namespace
} // namespace lf
