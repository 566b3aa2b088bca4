// A dataset read in part, for the nodes' sampling points only, samples to the
// same bits as the dataset read whole, over every layout a file may have.
#include <gtest/gtest.h>

#include <hdf5.h>
#include <netcdf.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "column/sampling.h"
#include "common/run_errors.h"
#include "datasets/area_sums.h"
#include "datasets/dataset_notes.h"
#include "datasets/netcdf_reader.h"
#include "lib/netcdf_writer.h"
#include "netcdf_refusal.h"
#include "support/stored_chunks.h"
#include "support/test_io.h"
#include "support/test_lattice.h"
#include "sys/worker_pool.h"

namespace lf {
namespace {

using tools::NetcdfFile;
using tools::NetcdfKind;
using tools::NetcdfType;
using tools::NetcdfVariable;

// A layout of the test grid: how its axes run, what type and storage it has.
struct Layout {
    const char* what;
    std::vector<double> lon, lat;   // in the file's order
    NetcdfKind kind = NetcdfKind::Netcdf4;
    NetcdfType type = NetcdfType::Double;
    std::vector<std::size_t> chunks;   // netCDF-4: none = contiguous
    int deflate = 0;
    bool pixel = false;
};

// Values that vary from cell to cell, with missing ones scattered (as the fill
// value 'fill' or, for floating-point types, also NaN); 16-bit and 8-bit values
// stay within their types.
NetcdfFile fileOf(const Layout& l, double fill) {
    NetcdfFile f;
    f.kind = l.kind;
    f.chunks = l.chunks;
    f.deflate = l.deflate;
    f.axes = {{"lat", l.lat, "degrees_north"}, {"lon", l.lon, "degrees_east"}};
    if (l.pixel) f.globals = {{"node_offset", 1}};
    NetcdfVariable z;
    z.dims = {"lat", "lon"};
    z.type = l.type;
    const bool small = l.type == NetcdfType::Byte || l.type == NetcdfType::Short;
    z.values = test::varyingValues(l.lat, l.lon, small, fill);
    z.numbers = {{"_FillValue", fill}};
    if (small) z.numbers.push_back({"scale_factor", 0.5}), z.numbers.push_back({"add_offset", 3});
    f.variables = {z};
    return f;
}

// Points everywhere, and the awkward ones: grid lines and points just before
// them, the seam at both signs, the poles, and far outside any regional grid.
std::vector<SamplePoint> samplePoints() {
    std::vector<SamplePoint> p;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lon(-190, 370), lat(-95, 95);
    for (int k = 0; k < 300; ++k) p.push_back({lon(rng), lat(rng)});
    for (const double lo : {-180.0, -179.99999, 0.0, 179.999995, 180.0, 359.99999, 360.0, -360.0, 45.0, 44.999995})
        for (const double la : {-90.0, -89.999995, 0.0, 30.0, 29.999995, 90.0, 89.99999})
            p.push_back({lo, la});
    p.push_back({-120, 80});   // far outside the regional grid
    p.push_back({150, -70});
    return p;
}

void expectSameSamples(const DataGrid& whole, const DataGrid& part, const std::vector<SamplePoint>& points) {
    EXPECT_FALSE(whole.inPart);
    EXPECT_TRUE(part.inPart);
    EXPECT_LE(part.values.count, 4 * points.size());
    EXPECT_EQ(part.nLon, whole.nLon);
    EXPECT_EQ(part.nLat, whole.nLat);
    for (const SamplePoint& p : points)
        for (const UnknownCorners rule : {UnknownCorners::Missing, UnknownCorners::MissingOrAge200}) {
            const GridSample a = sampleDataGrid(whole, p.lon, p.lat, rule), b = sampleDataGrid(part, p.lon, p.lat, rule);
            std::uint64_t x, y;
            std::memcpy(&x, &a.value, sizeof x);
            std::memcpy(&y, &b.value, sizeof y);
            EXPECT_EQ(x, y) << "at " << p.lon << ", " << p.lat << ": " << a.value << " against " << b.value;
            EXPECT_EQ(a.unknown, b.unknown) << "at " << p.lon << ", " << p.lat;
            EXPECT_EQ(a.rowFraction, b.rowFraction);
            EXPECT_EQ(a.columnFraction, b.columnFraction);
        }
}

// The summary the decoding threads gather equals the one pass over the grid's
// values, to the bits of the least and greatest values.
void expectSummaryOfOnePass(const std::string& path, const ValueCuts& cuts) {
    ValueSummary gathered(cuts);
    const DataGrid g = readNetcdfDataGrid(3, path, "", nullptr, &gathered);
    const ValueSummary pass = summarizeValues(g, cuts);
    EXPECT_EQ(gathered.present, pass.present);
    EXPECT_EQ(gathered.missing, pass.missing);
    EXPECT_EQ(gathered.belowLow, pass.belowLow);
    EXPECT_EQ(gathered.belowHigh, pass.belowHigh);
    EXPECT_EQ(gathered.aboveTop, pass.aboveTop);
    EXPECT_EQ(std::memcmp(&gathered.min, &pass.min, sizeof pass.min), 0) << gathered.min << " against " << pass.min;
    EXPECT_EQ(std::memcmp(&gathered.max, &pass.max, sizeof pass.max), 0) << gathered.max << " against " << pass.max;
}

TEST(NetcdfPartRead, SamplesAreBitIdenticalToTheWholeGridOverEveryLayout) {
    test::TempDir dir;
    const std::vector<double> lon = test::steps(-180, 10, 37), lat = test::steps(-90, 10, 19);
    const std::vector<double> lonDown(lon.rbegin(), lon.rend()), latDown(lat.rbegin(), lat.rend());
    const std::vector<Layout> layouts = {
        {"netCDF-4, chunks that do not divide the grid", lon, lat, NetcdfKind::Netcdf4, NetcdfType::Double, {4, 7}},
        {"netCDF-4, deflated chunks, edge chunks of one row", lon, lat, NetcdfKind::Netcdf4, NetcdfType::Float, {6, 5}, 4},
        {"netCDF-4 contiguous", lon, lat, NetcdfKind::Netcdf4, NetcdfType::Double, {}},
        {"north first, descending longitudes", lonDown, latDown, NetcdfKind::Netcdf4, NetcdfType::Double, {5, 5}},
        {"0..350 without the seam column (the circle closed)", test::steps(0, 10, 36), lat, NetcdfKind::Netcdf4,
         NetcdfType::Double, {3, 8}},
        {"cell centres, the circle closed", test::steps(-175, 10, 36), test::steps(-85, 10, 18), NetcdfKind::Netcdf4,
         NetcdfType::Float, {7, 7}, 1, true},
        {"packed shorts, chunked", lon, lat, NetcdfKind::Netcdf4, NetcdfType::Short, {4, 9}, 2},
        {"packed bytes, contiguous", lon, lat, NetcdfKind::Netcdf4, NetcdfType::Byte, {}},
        {"netCDF-3 classic, descending longitudes", lonDown, lat, NetcdfKind::Classic, NetcdfType::Float, {}},
        {"netCDF-3 64-bit offset, shorts", lon, latDown, NetcdfKind::Offset64, NetcdfType::Short, {}},
        {"CDF-5, doubles", test::steps(0, 10, 36), lat, NetcdfKind::Cdf5, NetcdfType::Double, {}},
        {"regional, chunked", test::steps(-30, 2.5, 25), test::steps(10, 2.5, 13), NetcdfKind::Netcdf4, NetcdfType::Double, {5, 6}},
    };
    const std::vector<SamplePoint> points = samplePoints();
    for (const Layout& l : layouts)
        for (const double fill : {-9999.0, 99.0}) {   // a fill value unlike the values, and one like them
            SCOPED_TRACE(std::string(l.what) + ", fill " + std::to_string(fill));
            const std::string path = dir.file("grid.nc");
            tools::writeNetcdfFile(path, fileOf(l, l.type == NetcdfType::Byte && fill < -128 ? -99 : fill));
            const DataGrid whole = readNetcdfDataGrid(3, path, "");
            const DataGrid part = readNetcdfDataGrid(3, path, "", &points);
            expectSameSamples(whole, part, points);
            if (l.chunks.empty()) continue;
            // Read whole, the decoded chunks give the grid the library's read
            // of the same values stored contiguously gives, bit for bit.
            Layout plain = l;
            plain.chunks.clear();
            plain.deflate = 0;
            const std::string other = dir.file("plain.nc");
            tools::writeNetcdfFile(other, fileOf(plain, l.type == NetcdfType::Byte && fill < -128 ? -99 : fill));
            const DataGrid library = readNetcdfDataGrid(3, other, "");
            ASSERT_EQ(whole.values.count, library.values.count);
            ASSERT_EQ(whole.values.type, library.values.type);
            EXPECT_EQ(std::memcmp(whole.values.bytes.get(), library.values.bytes.get(),
                                  whole.values.count * bytesPerValue(whole.values.type)),
                      0);
            EXPECT_EQ(whole.missingCount, library.missingCount);
            expectSummaryOfOnePass(path, ValueCuts{0, 500, 1500});
        }
}

TEST(NetcdfPartRead, OnlyTheBlocksHoldingTheSamplesAreRead) {
    // One point in a 4 x 4 lattice of chunks, and one near a chunk corner,
    // which takes the four chunks around it.
    test::TempDir dir;
    Layout l{"chunked", test::steps(0, 1, 40), test::steps(0, 1, 40), NetcdfKind::Netcdf4, NetcdfType::Double, {10, 10}};
    const std::string path = dir.file("grid.nc");
    tools::writeNetcdfFile(path, fileOf(l, -9999));
    const struct {
        SamplePoint at;
        std::size_t chunks;
    } cases[] = {{{5.5, 5.5}, 1}, {{9.5, 29.5}, 4}, {{39.5, 0.5}, 1}, {{100, 100}, 1}};
    for (const auto& c : cases) {
        const std::vector<SamplePoint> points = {c.at};
        const DataGrid g = readNetcdfDataGrid(3, path, "", &points);
        EXPECT_EQ(g.partRead.blocksRead, c.chunks) << c.at.lon << ", " << c.at.lat;
        EXPECT_EQ(g.partRead.blocks, 16u);
        EXPECT_EQ(std::string(g.partRead.blockName), "chunks");
        EXPECT_EQ(g.values.count, 4u);
    }
    // A point whose cell was not read is no sample of the grid.
    const std::vector<SamplePoint> one = {{5.5, 5.5}};
    const DataGrid g = readNetcdfDataGrid(3, path, "", &one);
    EXPECT_THROW(sampleDataGrid(g, 20.5, 20.5), std::logic_error);
}

std::string refusalOf(const std::string& path, const std::vector<SamplePoint>& points) {
    return test::netcdfRefusalOf(path, &points);
}

TEST(NetcdfPartRead, ADamagedChunkIsRefusedWhereASampleNeedsIt) {
    // 40 x 40 values south-up in deflated chunks of 10 x 10; the chunk of
    // stored rows 10-19 and columns 10-19 is damaged.
    test::TempDir dir;
    Layout l{"deflated", test::steps(0, 1, 40), test::steps(0, 1, 40), NetcdfKind::Netcdf4, NetcdfType::Float, {10, 10}, 4};
    const std::string path = dir.file("grid.nc");
    tools::writeNetcdfFile(path, fileOf(l, -9999));
    const DataGrid before = readNetcdfDataGrid(3, path, "");
    const test::StoredChunk at = test::storedChunkAt(path, "z", 10, 10);
    ASSERT_NE(at.addr, HADDR_UNDEF);
    test::flipBytes(path, at.addr + at.size / 2 - 2, 4);

    const std::string why = refusalOf(path, {{3.5, 3.5}, {15.5, 15.5}});
    EXPECT_NE(why.find("variable \"z\", rows 10-19, columns 10-19: "), std::string::npos) << why;
    // Samples away from it read as before.
    const std::vector<SamplePoint> away = {{3.5, 3.5}, {35.5, 35.5}, {25, 5}};
    expectSameSamples(before, readNetcdfDataGrid(3, path, "", &away), away);
}

// A filter mask damaged to say the deflate filter was skipped would hand over
// the compressed bytes as values: the chunk is refused as damaged, whole or
// where a sample needs it, as a run-time error of the unit.
TEST(NetcdfPartRead, AChunkWhoseMaskSkipsItsDeflateIsRefused) {
    test::TempDir dir;
    Layout l{"deflated", test::steps(0, 1, 40), test::steps(0, 1, 40), NetcdfKind::Netcdf4, NetcdfType::Double, {10, 10}, 4};
    const std::string path = dir.file("grid.nc");
    tools::writeNetcdfFile(path, fileOf(l, -9999));
    test::rewriteChunk(path, "z", 10, 10, ~0u);
    for (const std::string& why : {test::netcdfRefusalOf(path), refusalOf(path, {{15.5, 15.5}})})
        EXPECT_NE(why.find("variable \"z\", rows 10-19, columns 10-19: stored with "), std::string::npos) << why;
}

TEST(NetcdfPartRead, AFileCutShortIsRefusedThoughTheSamplesLieBeforeTheCut) {
    test::TempDir dir;
    const std::vector<SamplePoint> points = {{0.5, 0.5}};
    for (const NetcdfKind kind : {NetcdfKind::Classic, NetcdfKind::Cdf5, NetcdfKind::Netcdf4}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Layout l{"cut", test::steps(0, 1, 40), test::steps(0, 1, 40), kind, NetcdfType::Double, {}};
        const std::string path = dir.file("cut.nc");
        tools::writeNetcdfFile(path, fileOf(l, -9999));
        const std::string whole = test::readFile(path);
        dir.write("cut.nc", whole.substr(0, whole.size() - 8));
        const std::string why = refusalOf(path, points);
        EXPECT_NE(why, "not refused");
        if (kind != NetcdfKind::Netcdf4) {
            EXPECT_NE(why.find("the file ends before the values of variable \"z\""), std::string::npos) << why;
        }
    }
}

TEST(NetcdfPartRead, AFilterNotDecodedHereIsReadThroughTheLibrary) {
    // The n-bit filter of the HDF5 library, which the reader does not decode.
    test::TempDir dir;
    const std::string path = dir.file("nbit.nc");
    int id = -1, dims[2] = {-1, -1}, lat = -1, lon = -1, z = -1;
    ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &id), NC_NOERR);
    nc_def_dim(id, "lat", 20, &dims[0]);
    nc_def_dim(id, "lon", 30, &dims[1]);
    nc_def_var(id, "lat", NC_DOUBLE, 1, &dims[0], &lat);
    nc_def_var(id, "lon", NC_DOUBLE, 1, &dims[1], &lon);
    nc_put_att_text(id, lat, "units", 13, "degrees_north");
    nc_put_att_text(id, lon, "units", 12, "degrees_east");
    nc_def_var(id, "z", NC_INT, 2, dims, &z);
    const std::size_t chunks[2] = {6, 7};
    nc_def_var_chunking(id, z, NC_CHUNKED, chunks);
    const int filtered = nc_def_var_filter(id, z, H5Z_FILTER_NBIT, 0, nullptr);
    if (filtered != NC_NOERR) GTEST_SKIP() << "the library does not take the n-bit filter: " << nc_strerror(filtered);
    const std::vector<double> la = test::steps(0, 1, 20), lo = test::steps(0, 1, 30);
    std::vector<int> v(600);
    for (int k = 0; k < 600; ++k) v[static_cast<std::size_t>(k)] = k * 7 - 2000;
    nc_put_var_double(id, lat, la.data());
    nc_put_var_double(id, lon, lo.data());
    ASSERT_EQ(nc_put_var_int(id, z, v.data()), NC_NOERR);
    ASSERT_EQ(nc_close(id), NC_NOERR);
    const std::vector<SamplePoint> points = samplePoints();
    expectSameSamples(readNetcdfDataGrid(3, path, ""), readNetcdfDataGrid(3, path, "", &points), points);
}

TEST(NetcdfPartRead, TheSummaryOfADecodedGridKeepsTheFirstOfEqualValues) {
    // -0 in the north-west corner, 0 in the south-east one, 5 elsewhere: the
    // pass in the grid's order (north first) meets -0 first, whichever chunk
    // is decoded first.
    test::TempDir dir;
    Layout l{"tie", test::steps(0, 1, 6), test::steps(0, 1, 6), NetcdfKind::Netcdf4, NetcdfType::Float, {2, 2}, 1};
    NetcdfFile f = fileOf(l, -9999);
    for (double& v : f.variables[0].values) v = 5;
    f.variables[0].values.back() = -0.0;   // south-up: the last stored value is the north-east corner
    f.variables[0].values.front() = 0.0;
    const std::string path = dir.file("tie.nc");
    tools::writeNetcdfFile(path, f);
    for (int k = 0; k < 5; ++k) expectSummaryOfOnePass(path, ValueCuts{});
}


// Read in bands for the sums over the nodes' parts, a dataset gives the sums
// its whole grid gives, bit for bit, whatever the bands, the layout or the
// threads; the samples at the points its whole grid gives; and the summary
// of every value. The parts here are five made-up nodes that take the points
// of a row by turns, between the latitudes the request names.
AreaRequest madeUpParts(double south, double north, std::size_t threads, std::size_t bandBytes) {
    AreaRequest r;
    r.numNod = 5;
    r.south = south;
    r.north = north;
    r.threads = threads;
    r.bandBytes = bandBytes;
    r.partsOf = [south, north](const GridFrame& g) -> PartsOfRow {
        const int columns = countedColumns(g);
        return [south, north, columns](double lat, std::vector<int>& owner) {
            owner.assign(static_cast<std::size_t>(columns), 0);
            if (lat < south || lat > north) return;
            const int shift = static_cast<int>(std::floor(lat + 100.0));
            for (int j = 0; j < columns; ++j) owner[static_cast<std::size_t>(j)] = (j / 3 + shift) % 6;   // 0: no node
        };
    };
    return r;
}

void expectSameSums(const std::vector<PartSum>& a, const std::vector<PartSum>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].points, b[k].points) << "node " << k;
        EXPECT_EQ(a[k].used, b[k].used) << "node " << k;
        for (const auto m : {&PartSum::weight, &PartSum::known, &PartSum::sum})
            EXPECT_EQ(std::memcmp(&(a[k].*m), &(b[k].*m), sizeof(double)), 0) << "node " << k << ": " << a[k].*m << " against " << b[k].*m;
    }
}

TEST(NetcdfBandRead, SumsSamplesAndSummaryAreThoseOfTheWholeGridOverEveryLayout) {
    test::TempDir dir;
    const std::vector<double> lon = test::steps(-180, 10, 37), lat = test::steps(-90, 10, 19);
    const std::vector<double> lonDown(lon.rbegin(), lon.rend()), latDown(lat.rbegin(), lat.rend());
    const std::vector<Layout> layouts = {
        {"chunks that do not divide the grid", lon, lat, NetcdfKind::Netcdf4, NetcdfType::Double, {4, 7}},
        {"deflated floats, south up", lon, lat, NetcdfKind::Netcdf4, NetcdfType::Float, {6, 5}, 4},
        {"north first, descending longitudes", lonDown, latDown, NetcdfKind::Netcdf4, NetcdfType::Double, {5, 5}},
        {"cell centres, the circle closed", test::steps(-175, 10, 36), test::steps(-85, 10, 18), NetcdfKind::Netcdf4,
         NetcdfType::Float, {7, 7}, 1, true},
        {"packed shorts, chunked", lon, latDown, NetcdfKind::Netcdf4, NetcdfType::Short, {4, 9}, 2},
        {"contiguous bytes", lon, lat, NetcdfKind::Netcdf4, NetcdfType::Byte, {}},
        {"netCDF-3, descending longitudes", lonDown, lat, NetcdfKind::Classic, NetcdfType::Float, {}},
        {"regional", test::steps(-30, 2.5, 25), test::steps(10, 2.5, 13), NetcdfKind::Netcdf4, NetcdfType::Double, {5, 6}},
    };
    const std::vector<SamplePoint> points = samplePoints();
    const ValueCuts cuts{0, 500, 1500};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.what);
        const std::string path = dir.file("grid.nc");
        tools::writeNetcdfFile(path, fileOf(l, l.type == NetcdfType::Byte ? -99 : -9999));
        ValueSummary whole(cuts);
        const DataGrid g = readNetcdfDataGrid(3, path, "", nullptr, &whole);
        const AreaRequest one = madeUpParts(-90, 90, 1, 0);
        const std::vector<PartSum> expected = sumOverParts(g, one);
        // One band, bands of one row (of chunks), on one thread and on four.
        for (const AreaRequest& r : {one, madeUpParts(-90, 90, 4, 1), madeUpParts(-90, 90, 1, 1)}) {
            ValueSummary gathered(cuts);
            std::vector<PartSum> sums;
            const DataGrid band = readNetcdfDataGrid(3, path, "", &points, &gathered, &r, &sums);
            expectSameSums(sums, expected);
            expectSameSamples(g, band, points);
            EXPECT_TRUE(band.partRead.inBands);
            EXPECT_EQ(band.partRead.valuesRead, g.count());
            EXPECT_EQ(band.partRead.blocksRead, band.partRead.blocks);
            EXPECT_EQ(gathered.present, whole.present);
            EXPECT_EQ(gathered.missing, whole.missing);
            EXPECT_EQ(gathered.belowLow, whole.belowLow);
            EXPECT_EQ(gathered.aboveTop, whole.aboveTop);
            EXPECT_EQ(std::memcmp(&gathered.min, &whole.min, sizeof whole.min), 0);
            EXPECT_EQ(std::memcmp(&gathered.max, &whole.max, sizeof whole.max), 0);
        }
        // Parts that reach only from 20 to 40 degrees north: the bands beyond
        // are not read (but those the samples need), and the sums are the same.
        const AreaRequest narrow = madeUpParts(20, 40, 2, 1);
        std::vector<PartSum> sums;
        const std::vector<SamplePoint> few = {{5, 25}};
        const DataGrid band = readNetcdfDataGrid(3, path, "", &few, nullptr, &narrow, &sums);
        expectSameSums(sums, sumOverParts(g, narrow));
        expectSameSamples(g, band, few);
        if (g.latMin < 0) {
            EXPECT_LT(band.partRead.blocksRead, band.partRead.blocks);
        }
        // Parts beyond the grid and no samples: nothing is read.
        const AreaRequest beyond = madeUpParts(1000, 1001, 2, 1);
        const std::vector<SamplePoint> none;
        const DataGrid nothing = readNetcdfDataGrid(3, path, "", &none, nullptr, &beyond, &sums);
        EXPECT_EQ(nothing.partRead.blocksRead, 0u);
        EXPECT_EQ(nothing.partRead.valuesRead, 0u);
        for (const PartSum& p : sums) EXPECT_EQ(p.points, 0u);
    }
}


TEST(NetcdfBandRead, AnUnusableValueOrADamagedChunkIsRefused) {
    test::TempDir dir;
    const AreaRequest area = madeUpParts(-90, 90, 2, 1);
    const std::vector<SamplePoint> one = {{3.5, 3.5}};
    // An infinite value at latitude 17, longitude 30, chunked (south up) and contiguous.
    for (const std::vector<std::size_t>& chunks : {std::vector<std::size_t>{10, 10}, std::vector<std::size_t>{}}) {
        Layout l{"infinite", test::steps(0, 1, 40), test::steps(0, 1, 40), NetcdfKind::Netcdf4, NetcdfType::Double, chunks};
        NetcdfFile f = fileOf(l, -9999);
        f.variables[0].values[17 * 40 + 30] = std::numeric_limits<double>::infinity();
        const std::string path = dir.file("inf.nc");
        tools::writeNetcdfFile(path, f);
        const std::string why = test::netcdfRefusalOf(path, &one, &area);
        EXPECT_NE(why.find("variable \"z\" at latitude 17, longitude 30 is infinite"), std::string::npos) << why;
    }
    Layout l{"deflated", test::steps(0, 1, 40), test::steps(0, 1, 40), NetcdfKind::Netcdf4, NetcdfType::Float, {10, 10}, 4};
    const std::string path = dir.file("grid.nc");
    tools::writeNetcdfFile(path, fileOf(l, -9999));
    const test::StoredChunk at = test::storedChunkAt(path, "z", 10, 10);
    ASSERT_NE(at.addr, HADDR_UNDEF);
    test::flipBytes(path, at.addr + at.size / 2 - 2, 4);
    const std::string why = test::netcdfRefusalOf(path, &one, &area);
    EXPECT_NE(why.find("variable \"z\", rows 10-19, columns 10-19: "), std::string::npos) << why;
}


// With fewer threads than asked for (none at all included), a read in bands
// gives the same sums: the bands are taken one at a time on the caller's
// thread, or on as many as there are.
TEST(NetcdfBandRead, FewerThreadsGiveTheSameSums) {
    test::TempDir dir;
    Layout l{"deflated", test::steps(-180, 5, 73), test::steps(-90, 5, 37), NetcdfKind::Netcdf4, NetcdfType::Short,
             {4, 16}, 1};
    const std::string path = dir.file("grid.nc");
    tools::writeNetcdfFile(path, fileOf(l, -9999));
    const DataGrid g = readNetcdfDataGrid(3, path, "");
    const AreaRequest area = madeUpParts(-90, 90, 3, 1);
    const std::vector<PartSum> expected = sumOverParts(g, area);
    const std::vector<SamplePoint> points = samplePoints();
    for (const long starts : {0L, 1L, 2L, 5L}) {
        SCOPED_TRACE(starts);
        sys::failThreadStartsAfter(starts);
        std::vector<PartSum> sums;
        const DataGrid band = readNetcdfDataGrid(3, path, "", &points, nullptr, &area, &sums);
        sys::failThreadStartsAfter(-1);
        expectSameSums(sums, expected);
        expectSameSamples(g, band, points);
    }
}

} // namespace
} // namespace lf
