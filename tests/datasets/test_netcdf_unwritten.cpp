// Values a netCDF file never wrote are missing values: the default fill of
// the variable's type (what the library reads where nothing was written),
// with or without a _FillValue, and every value of a chunk the file does not
// store, read whole or in part, from any kind of file.
#include <gtest/gtest.h>

#include <netcdf.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "column/sampling.h"
#include "datasets/chunked_variable.h"
#include "datasets/chunks_stored.h"
#include "datasets/area_sums.h"
#include "datasets/netcdf_reader.h"
#include "datasets/value_summary.h"
#include "support/stored_chunks.h"
#include "support/test_io.h"

namespace lf {
namespace {

constexpr std::size_t rows = 12, cols = 10;   // lat 0..11, lon 0..9
constexpr std::size_t chunkRows = 4, chunkCols = 5;

// What was written: chunk row 0 whole and the chunk of rows 4-7, columns 0-4;
// the chunks of rows 4-7, columns 5-9 and of rows 8-11 never were.
bool written(std::size_t row, std::size_t col) { return row < 4 || (row < 8 && col < 5); }

struct Case {
    const char* what = "";
    int mode = NC_NETCDF4;             // NC_NETCDF4, 0 (classic) or NC_64BIT_DATA
    nc_type type = NC_DOUBLE;
    bool chunked = false;              // netCDF-4: chunks of 4 x 5, else contiguous
    bool noFill = false;               // netCDF-4: no fill values written (or read) for the unwritten chunks
    std::optional<double> fillValue = std::nullopt;   // the _FillValue attribute
    bool packed = false;               // scale_factor 0.5, add_offset 100
    bool nothing = false;              // no value written at all
};

double defaultFill(nc_type t) {
    switch (t) {
    case NC_BYTE: return NC_FILL_BYTE;
    case NC_SHORT: return NC_FILL_SHORT;
    case NC_INT: return NC_FILL_INT;
    case NC_FLOAT: return static_cast<double>(NC_FILL_FLOAT);
    default: return NC_FILL_DOUBLE;
    }
}

void check(int status, const char* doing) { ASSERT_EQ(status, NC_NOERR) << doing << ": " << nc_strerror(status); }

// The file of the case; the written values are 1 + (row * cols + col) % 50,
// but for the one at row 0, column 3, which is the type's default fill.
void writeCase(const std::string& path, const Case& c) {
    int id = -1, dims[2] = {-1, -1}, lat = -1, lon = -1, z = -1;
    check(nc_create(path.c_str(), NC_CLOBBER | c.mode, &id), "create");
    nc_def_dim(id, "lat", rows, &dims[0]);
    nc_def_dim(id, "lon", cols, &dims[1]);
    nc_def_var(id, "lat", NC_DOUBLE, 1, &dims[0], &lat);
    nc_def_var(id, "lon", NC_DOUBLE, 1, &dims[1], &lon);
    nc_put_att_text(id, lat, "units", 13, "degrees_north");
    nc_put_att_text(id, lon, "units", 12, "degrees_east");
    check(nc_def_var(id, "z", c.type, 2, dims, &z), "define z");
    if (c.mode & NC_NETCDF4) {
        const std::size_t chunks[2] = {chunkRows, chunkCols};
        check(nc_def_var_chunking(id, z, c.chunked ? NC_CHUNKED : NC_CONTIGUOUS, c.chunked ? chunks : nullptr), "chunking");
        if (c.noFill) check(nc_def_var_fill(id, z, 1, nullptr), "no fill");
    }
    if (c.fillValue) {
        const double f = *c.fillValue;
        switch (c.type) {
        case NC_BYTE: { const auto b = static_cast<signed char>(f); check(nc_put_att_schar(id, z, "_FillValue", c.type, 1, &b), "fill"); break; }
        case NC_SHORT: { const auto s = static_cast<short>(f); check(nc_put_att_short(id, z, "_FillValue", c.type, 1, &s), "fill"); break; }
        case NC_INT: { const auto i = static_cast<int>(f); check(nc_put_att_int(id, z, "_FillValue", c.type, 1, &i), "fill"); break; }
        case NC_FLOAT: { const auto x = static_cast<float>(f); check(nc_put_att_float(id, z, "_FillValue", c.type, 1, &x), "fill"); break; }
        default: check(nc_put_att_double(id, z, "_FillValue", c.type, 1, &f), "fill");
        }
    }
    if (c.packed) {
        const double scale = 0.5, offset = 100;
        nc_put_att_double(id, z, "scale_factor", NC_DOUBLE, 1, &scale);
        nc_put_att_double(id, z, "add_offset", NC_DOUBLE, 1, &offset);
    }
    check(nc_enddef(id), "enddef");
    std::vector<double> la(rows), lo(cols);
    for (std::size_t k = 0; k < rows; ++k) la[k] = static_cast<double>(k);
    for (std::size_t k = 0; k < cols; ++k) lo[k] = static_cast<double>(k);
    nc_put_var_double(id, lat, la.data());
    nc_put_var_double(id, lon, lo.data());
    auto put = [&](std::size_t row0, std::size_t nRows, std::size_t col0, std::size_t nCols) {
        std::vector<double> v;
        for (std::size_t r = row0; r < row0 + nRows; ++r)
            for (std::size_t k = col0; k < col0 + nCols; ++k)
                v.push_back(r == 0 && k == 3 ? defaultFill(c.type) : static_cast<double>(1 + (r * cols + k) % 50));
        const std::size_t start[2] = {row0, col0}, count[2] = {nRows, nCols};
        check(nc_put_vara_double(id, z, start, count, v.data()), "write z");
    };
    if (!c.nothing) {
        put(0, 4, 0, cols);
        put(4, 4, 0, 5);
    }
    check(nc_close(id), "close");
}

// Every node and every cell centre of the grid.
std::vector<SamplePoint> everyPoint() {
    std::vector<SamplePoint> p;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t k = 0; k < cols; ++k) {
            p.push_back({static_cast<double>(k), static_cast<double>(r)});
            p.push_back({static_cast<double>(k) + 0.5, static_cast<double>(r) + 0.5});
        }
    return p;
}

TEST(NetcdfUnwritten, ValuesNeverWrittenAreMissingReadWholeOrInPart) {
    const Case cases[] = {
        {.what = "netCDF-4 chunked short, no _FillValue", .mode = NC_NETCDF4, .type = NC_SHORT, .chunked = true},
        {.what = "netCDF-4 chunked double, no _FillValue", .mode = NC_NETCDF4, .type = NC_DOUBLE, .chunked = true},
        {.what = "netCDF-4 chunked float, no _FillValue", .mode = NC_NETCDF4, .type = NC_FLOAT, .chunked = true},
        {.what = "netCDF-4 chunked int, no _FillValue", .mode = NC_NETCDF4, .type = NC_INT, .chunked = true},
        {.what = "netCDF-4 chunked byte, no _FillValue", .mode = NC_NETCDF4, .type = NC_BYTE, .chunked = true},
        {.what = "netCDF-4 chunked packed short, no _FillValue", .mode = NC_NETCDF4, .type = NC_SHORT, .chunked = true,
         .packed = true},
        {.what = "netCDF-4 chunked short, _FillValue -999", .mode = NC_NETCDF4, .type = NC_SHORT, .chunked = true,
         .fillValue = -999.0},
        {.what = "netCDF-4 chunked double, _FillValue -1e30", .mode = NC_NETCDF4, .type = NC_DOUBLE, .chunked = true,
         .fillValue = -1e30},
        {.what = "netCDF-4 chunked short, no fill written", .mode = NC_NETCDF4, .type = NC_SHORT, .chunked = true,
         .noFill = true},
        {.what = "netCDF-4 chunked double, no fill written", .mode = NC_NETCDF4, .type = NC_DOUBLE, .chunked = true,
         .noFill = true},
        {.what = "netCDF-4 chunked double, nothing written", .mode = NC_NETCDF4, .type = NC_DOUBLE, .chunked = true,
         .nothing = true},
        {.what = "netCDF-4 chunked short, no fill, nothing written", .mode = NC_NETCDF4, .type = NC_SHORT,
         .chunked = true, .noFill = true, .nothing = true},
        {.what = "netCDF-4 contiguous double, no _FillValue", .mode = NC_NETCDF4, .type = NC_DOUBLE},
        {.what = "netCDF-3 classic short, no _FillValue", .mode = 0, .type = NC_SHORT},
        {.what = "netCDF-3 classic packed short, no _FillValue", .mode = 0, .type = NC_SHORT, .packed = true},
        {.what = "netCDF-3 classic float, _FillValue 1e20", .mode = 0, .type = NC_FLOAT, .fillValue = 1e20},
        {.what = "CDF-5 double, nothing written", .mode = NC_64BIT_DATA, .type = NC_DOUBLE, .nothing = true},
    };
    test::TempDir dir;
    const std::vector<SamplePoint> points = everyPoint();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("unwritten.nc");
        writeCase(path, c);
        if (c.chunked) {
            // The file stores only the chunks written.
            EXPECT_EQ(test::storedChunks(path, "z").size(), c.nothing ? 0u : 3u);
        }
        ValueSummary summary;
        const DataGrid whole = readNetcdfDataGrid(4, path, "", nullptr, &summary);
        ASSERT_EQ(whole.nLat, static_cast<int>(rows));
        ASSERT_EQ(whole.nLon, static_cast<int>(cols));
        std::size_t missing = 0;
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t k = 0; k < cols; ++k) {
                const int i = static_cast<int>(rows - r), j = static_cast<int>(k + 1);   // row 1 is the north
                const bool known = !c.nothing && written(r, k) && !(r == 0 && k == 3);
                missing += !known;
                ASSERT_EQ(whole.missing(i, j), !known) << "row " << r << ", column " << k;
                if (known) {
                    const double raw = static_cast<double>(1 + (r * cols + k) % 50);
                    ASSERT_EQ(whole.value(i, j), c.packed ? raw * 0.5 + 100 : raw) << "row " << r << ", column " << k;
                }
            }
        EXPECT_EQ(whole.missingCount, missing);
        EXPECT_EQ(summary.missing, missing);
        EXPECT_EQ(summary.present, rows * cols - missing);

        const DataGrid part = readNetcdfDataGrid(4, path, "", &points);
        ASSERT_TRUE(part.inPart);
        for (const SamplePoint& p : points) {
            const GridSample a = sampleDataGrid(whole, p.lon, p.lat), b = sampleDataGrid(part, p.lon, p.lat);
            std::uint64_t x, y;
            std::memcpy(&x, &a.value, sizeof x);
            std::memcpy(&y, &b.value, sizeof y);
            EXPECT_EQ(x, y) << "at " << p.lon << ", " << p.lat;
            EXPECT_EQ(a.unknown, b.unknown) << "at " << p.lon << ", " << p.lat;
            // A node in a part never written has no value.
            const auto r = static_cast<std::size_t>(p.lat), k = static_cast<std::size_t>(p.lon);
            if (p.lon == static_cast<double>(k) && p.lat == static_cast<double>(r) && (c.nothing || !written(r, k))) {
                EXPECT_TRUE(b.unknown) << "at " << p.lon << ", " << p.lat;
            }
        }
        if (c.chunked) {
            // The chunks never stored are not read.
            EXPECT_EQ(part.partRead.blocks, 6u);
            EXPECT_EQ(part.partRead.blocksRead, c.nothing ? 0u : 3u);
        }

        // Read in bands of one row of chunks for the sums over one node's
        // part, the whole lattice: the values never written are left out.
        AreaRequest area;
        area.numNod = 1;
        area.bandBytes = 1;
        area.partsOf = [](const GridFrame& g) -> PartsOfRow {
            const auto columns = static_cast<std::size_t>(countedColumns(g));
            return [columns](double, std::vector<int>& owner) { owner.assign(columns, 1); };
        };
        ValueSummary inBands;
        std::vector<PartSum> sums;
        const DataGrid band = readNetcdfDataGrid(4, path, "", &points, &inBands, &area, &sums);
        ASSERT_EQ(sums.size(), 2u);
        EXPECT_EQ(sums[1].points, rows * cols);
        EXPECT_EQ(sums[1].used, rows * cols - missing);
        EXPECT_EQ(inBands.missing, missing);
        EXPECT_EQ(band.missingCount, part.missingCount);
        if (c.chunked) {
            EXPECT_EQ(band.partRead.blocksRead, c.nothing ? 0u : 3u);
        }
    }
}

TEST(NetcdfUnwritten, TheChunksStoredAreLearnedFromTheIndexOrByLookingUpEachOne) {
    // 100 x 100 chunks of one value, the rows written by a rule: 3400 chunks
    // stored (found by going through the index) or 6600 (too many for that
    // here: looked up one by one), asked about all or a few.
    test::TempDir dir;
    for (const int rule : {0, 1}) {
        SCOPED_TRACE(rule);
        auto isWritten = [&](std::size_t row) { return (row % 3 == 0) == (rule == 0); };
        const std::string path = dir.file("ones.nc");
        int id = -1, dims[2] = {-1, -1}, z = -1;
        check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &id), "create");
        nc_def_dim(id, "lat", 100, &dims[0]);
        nc_def_dim(id, "lon", 100, &dims[1]);
        nc_def_var(id, "z", NC_SHORT, 2, dims, &z);
        const std::size_t ones[2] = {1, 1};
        nc_def_var_chunking(id, z, NC_CHUNKED, ones);
        nc_enddef(id);
        const std::vector<short> row(100, 7);
        for (std::size_t r = 0; r < 100; ++r)
            if (isWritten(r)) {
                const std::size_t start[2] = {r, 0}, count[2] = {1, 100};
                check(nc_put_vara_short(id, z, start, count, row.data()), "write");
            }
        check(nc_close(id), "close");
        const std::optional<ChunkedVariable> v = probeChunkedVariable(path, "z");
        ASSERT_TRUE(v);
        std::vector<std::uint64_t> expected, asked, expectedAsked;
        for (std::uint64_t k = 0; k < 10000; ++k) {
            if (isWritten(k / 100)) expected.push_back(k);
            if (k % 997 == 0) {
                asked.push_back(k);
                if (isWritten(k / 100)) expectedAsked.push_back(k);
            }
        }
        const std::optional<StoredChunks> all = storedChunksOf(*v);
        ASSERT_TRUE(all);
        EXPECT_FALSE(all->every);
        EXPECT_EQ(all->ids, expected);
        const std::optional<StoredChunks> some = storedChunksOf(*v, std::span<const std::uint64_t>(asked));
        ASSERT_TRUE(some);
        EXPECT_FALSE(some->every);
        EXPECT_EQ(some->ids, expectedAsked);
        // Asked about stored chunks only, every one is.
        const std::optional<StoredChunks> stored = storedChunksOf(*v, std::span<const std::uint64_t>(expectedAsked));
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->every);
    }
}

} // namespace
} // namespace lf
