#include "datasets/chunk_pipeline.h"
#include "datasets/chunked_variable.h"

#include <gtest/gtest.h>
#include <hdf5.h>
#include <netcdf.h>
#include <zlib.h>

#include <atomic>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <csignal>
#include <pthread.h>
#include <unistd.h>
#include <xmmintrin.h>

#include "common/fp_mode.h"
#include "support/stored_chunks.h"
#include "support/test_io.h"
#include "sys/worker_pool.h"

namespace lf {
namespace {

// A 2-D variable z(y, x) written with the netCDF library.
struct VarLayout {
    nc_type type = NC_SHORT;
    std::size_t rows = 10, cols = 9;
    std::size_t chunkRows = 4, chunkCols = 4;
    bool shuffle = false;
    int deflate = 0;
    bool fletcher = false;
    bool bigEndian = false;
    std::string name = "z";
};

std::size_t sizeOf(nc_type t) {
    switch (t) {
    case NC_BYTE: case NC_UBYTE: return 1;
    case NC_SHORT: case NC_USHORT: return 2;
    case NC_INT: case NC_UINT: case NC_FLOAT: return 4;
    default: return 8;
    }
}

void ncCheck(int status, const char* what) {
    if (status != NC_NOERR) throw std::runtime_error(std::string(what) + ": " + nc_strerror(status));
}

// Values whose every byte varies, and for floating-point types the special
// values a bit-for-bit copy must keep (NaN, infinities, -0, denormals).
std::vector<std::byte> valuesFor(nc_type t, std::size_t n) {
    const std::size_t size = sizeOf(t);
    std::vector<std::byte> out(n * size);
    std::uint64_t h = 0x9E3779B97F4A7C15u;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= h << 13;
        h ^= h >> 7;
        h ^= h << 17;
        std::byte* p = out.data() + i * size;
        if (t == NC_FLOAT) {
            const float special[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f, std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::denorm_min()};
            const float f = i % 7 == 3 ? special[i / 7 % 4] : static_cast<float>(static_cast<double>(h % 100000) - 5e4) * 0.25f;
            std::memcpy(p, &f, 4);
        } else if (t == NC_DOUBLE) {
            const double special[] = {std::numeric_limits<double>::quiet_NaN(), -0.0, -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::denorm_min()};
            const double d = i % 7 == 3 ? special[i / 7 % 4] : (static_cast<double>(h % 1000000) - 5e5) * 1e-3;
            std::memcpy(p, &d, 8);
        } else {
            // A slope with noise in the low bits, so that deflate has work.
            const std::uint64_t v = i * 37 + (h & 0xFF);
            std::memcpy(p, &v, size);   // little-endian machine: the low bytes
        }
    }
    return out;
}

// Writes the variable (and a dimension pair) and returns its values. With
// writtenRows < rows only those first rows are written; the others keep the
// fill value.
std::vector<std::byte> writeVar(const std::string& path, const VarLayout& s, std::size_t writtenRows = SIZE_MAX) {
    int nc = -1, dims[2], var = -1;
    ncCheck(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &nc), "create");
    ncCheck(nc_def_dim(nc, "y", s.rows, &dims[0]), "dim");
    ncCheck(nc_def_dim(nc, "x", s.cols, &dims[1]), "dim");
    ncCheck(nc_def_var(nc, s.name.c_str(), s.type, 2, dims, &var), "var");
    const std::size_t chunks[2] = {s.chunkRows, s.chunkCols};
    ncCheck(nc_def_var_chunking(nc, var, NC_CHUNKED, chunks), "chunking");
    if (s.shuffle || s.deflate) ncCheck(nc_def_var_deflate(nc, var, s.shuffle, s.deflate > 0, s.deflate), "deflate");
    if (s.fletcher) ncCheck(nc_def_var_fletcher32(nc, var, 1), "fletcher32");
    if (s.bigEndian) ncCheck(nc_def_var_endian(nc, var, NC_ENDIAN_BIG), "endian");
    ncCheck(nc_enddef(nc), "enddef");
    std::vector<std::byte> values = valuesFor(s.type, s.rows * s.cols);
    const std::size_t start[2] = {0, 0}, count[2] = {std::min(writtenRows, s.rows), s.cols};
    ncCheck(nc_put_vara(nc, var, start, count, values.data()), "put");
    ncCheck(nc_close(nc), "close");
    return values;
}

// The whole variable as the netCDF library reads it, in native byte order.
std::vector<std::byte> libraryRead(const std::string& path, const VarLayout& s) {
    int nc = -1, var = -1;
    ncCheck(nc_open(path.c_str(), NC_NOWRITE, &nc), "open");
    ncCheck(nc_inq_varid(nc, s.name.c_str(), &var), "varid");
    std::vector<std::byte> out(s.rows * s.cols * sizeOf(s.type));
    ncCheck(nc_get_var(nc, var, out.data()), "get");
    nc_close(nc);
    return out;
}

ChunkedVariable probed(const std::string& path, const std::string& name = "z") {
    const std::optional<ChunkedVariable> v = probeChunkedVariable(path, name);
    if (!v) throw std::runtime_error("not a chunked variable: " + path);
    return *v;
}

// Checks every decoded chunk against the reference values, and that each
// wanted chunk came exactly once.
struct ChunkCheck {
    ChunkCheck(const ChunkedVariable& var, const std::vector<std::byte>& ref) : v(var), reference(ref) {}
    const ChunkedVariable& v;
    const std::vector<std::byte>& reference;
    std::mutex m;
    std::multiset<std::pair<std::size_t, std::size_t>> seen;
    std::size_t mismatches = 0;

    void operator()(const DecodedChunk& d) {
        const std::size_t size = v.type.size;
        std::size_t bad = 0;
        EXPECT_EQ(d.firstRow, d.chunk.row * v.chunkRows);
        EXPECT_EQ(d.firstCol, d.chunk.col * v.chunkCols);
        EXPECT_EQ(d.rows, std::min(v.chunkRows, v.rows - d.firstRow));
        EXPECT_EQ(d.cols, std::min(v.chunkCols, v.cols - d.firstCol));
        for (std::size_t r = 0; r < d.rows; ++r)
            if (std::memcmp(static_cast<const std::byte*>(d.values) + r * d.rowStride * size,
                            reference.data() + ((d.firstRow + r) * v.cols + d.firstCol) * size, d.cols * size) != 0)
                ++bad;
        std::lock_guard lock(m);
        mismatches += bad;
        seen.insert({d.chunk.row, d.chunk.col});
    }
};

struct LayoutCase {
    const char* what;
    VarLayout layout;
    ElementType type;
};

class ChunkedLayouts : public ::testing::TestWithParam<LayoutCase> {};

// Every layout: the whole variable and a scattered selection of chunks decode
// to exactly the library's values, all from their stored bytes.
TEST_P(ChunkedLayouts, DecodeToTheLibrarysValuesBitForBit) {
    const LayoutCase& c = GetParam();
    test::TempDir dir;
    const std::string path = dir.file("v.nc");
    writeVar(path, c.layout);
    const std::vector<std::byte> reference = libraryRead(path, c.layout);
    const ChunkedVariable v = probed(path, c.layout.name);
    EXPECT_TRUE(v.decodable);
    EXPECT_EQ(v.type.kind, c.type.kind);
    EXPECT_EQ(v.type.size, c.type.size);
    EXPECT_EQ(v.bigEndian, c.layout.bigEndian);
    EXPECT_EQ(v.rows, c.layout.rows);
    EXPECT_EQ(v.chunkCols, c.layout.chunkCols);

    std::vector<std::byte> whole(reference.size());
    const ChunkReadCounts all = decodeWholeVariable(v, 3, whole);
    EXPECT_EQ(all.decoded, v.chunkCount());
    EXPECT_EQ(all.throughLibrary, 0u);
    EXPECT_TRUE(whole == reference);

    // The last chunk (both edges cut), the first, and one in between.
    const std::vector<ChunkCoord> some = {{v.chunkGridRows() - 1, v.chunkGridCols() - 1}, {0, 0},
                                          {std::min<std::size_t>(1, v.chunkGridRows() - 1), 1}};
    ChunkCheck check(v, reference);
    const ChunkReadCounts counts = decodeChunks(v, some, 2, [&](const DecodedChunk& d) { check(d); });
    EXPECT_EQ(counts.decoded, some.size());
    EXPECT_EQ(check.mismatches, 0u);
    std::multiset<std::pair<std::size_t, std::size_t>> asked;
    for (const ChunkCoord& k : some) asked.insert({k.row, k.col});
    EXPECT_EQ(check.seen, asked);
}

VarLayout makeLayout(nc_type t, std::size_t rows, std::size_t cols, std::size_t cr, std::size_t cc, bool shuffle, int deflate,
             bool fletcher, bool big = false, const char* name = "z") {
    return {t, rows, cols, cr, cc, shuffle, deflate, fletcher, big, name};
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChunkedLayouts,
    ::testing::Values(
        LayoutCase{"int16_deflate_shuffle", makeLayout(NC_SHORT, 37, 53, 8, 16, true, 4, false), {ElementKind::Signed, 2}},
        LayoutCase{"int16_all_filters", makeLayout(NC_SHORT, 37, 53, 8, 16, true, 1, true), {ElementKind::Signed, 2}},
        LayoutCase{"int16_unfiltered", makeLayout(NC_SHORT, 20, 30, 7, 11, false, 0, false), {ElementKind::Signed, 2}},
        // 3 x 3 one-byte values: an odd number of bytes under the checksum.
        LayoutCase{"int8_odd_chunk_checksum", makeLayout(NC_BYTE, 10, 11, 3, 3, false, 0, true), {ElementKind::Signed, 1}},
        LayoutCase{"int8_all_filters", makeLayout(NC_BYTE, 10, 11, 3, 5, true, 2, true), {ElementKind::Signed, 1}},
        LayoutCase{"uint16_deflate", makeLayout(NC_USHORT, 25, 19, 6, 6, false, 6, false), {ElementKind::Unsigned, 2}},
        LayoutCase{"int32_big_endian", makeLayout(NC_INT, 12, 13, 5, 4, true, 3, true, true), {ElementKind::Signed, 4}},
        LayoutCase{"float_all_filters", makeLayout(NC_FLOAT, 33, 21, 8, 8, true, 5, true), {ElementKind::Float, 4}},
        LayoutCase{"float_big_endian", makeLayout(NC_FLOAT, 9, 30, 4, 7, true, 1, false, true), {ElementKind::Float, 4}},
        // The checksum is taken before shuffling: 4 bytes left over after the doubles.
        LayoutCase{"double_all_filters", makeLayout(NC_DOUBLE, 17, 23, 5, 6, true, 2, true), {ElementKind::Float, 8}},
        LayoutCase{"double_one_chunk_row", makeLayout(NC_DOUBLE, 5, 26, 5, 8, false, 1, false),
                   {ElementKind::Float, 8}},
        // A variable named as a dimension it does not coordinate is stored under another name.
        LayoutCase{"variable_named_as_a_dimension", makeLayout(NC_SHORT, 12, 12, 5, 5, true, 1, false, false, "x"),
                   {ElementKind::Signed, 2}}),
    [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.what); });

// Chunks never written hold the fill value; the library supplies them.
TEST(ChunkedVariable, ChunksNeverWrittenAreReadThroughTheLibrary) {
    test::TempDir dir;
    const std::string path = dir.file("v.nc");
    const VarLayout s = makeLayout(NC_SHORT, 20, 20, 8, 8, true, 1, true);
    writeVar(path, s, 8);   // only the first row of chunks
    const std::vector<std::byte> reference = libraryRead(path, s);
    const ChunkedVariable v = probed(path);
    std::vector<std::byte> whole(reference.size());
    const ChunkReadCounts counts = decodeWholeVariable(v, 4, whole);
    EXPECT_EQ(counts.decoded, 3u);
    EXPECT_EQ(counts.throughLibrary, 6u);
    EXPECT_TRUE(whole == reference);
    std::int16_t last = 0;
    std::memcpy(&last, whole.data() + whole.size() - 2, 2);
    EXPECT_EQ(last, NC_FILL_SHORT);
}

struct CorruptCase {
    const char* what;
    VarLayout layout;
    const char* message;
};

class CorruptChunks : public ::testing::TestWithParam<CorruptCase> {};

// A chunk whose stored bytes were damaged stops the read with an error that
// names the variable, the rows and columns of the chunk, and what was wrong.
TEST_P(CorruptChunks, AreRefusedNamingTheVariableAndTheChunk) {
    const CorruptCase& c = GetParam();
    test::TempDir dir;
    const std::string path = dir.file("v.nc");
    writeVar(path, c.layout);
    const ChunkedVariable v = probed(path);
    const test::StoredChunk at = test::storedChunkAt(path, v.dataset, 4, 8);   // chunk (1, 1)
    ASSERT_NE(at.addr, HADDR_UNDEF);
    test::flipBytes(path, at.addr + at.size / 2 - 2, 4);
    try {
        std::vector<std::byte> whole(v.rows * v.cols * v.type.size);
        decodeWholeVariable(v, 3, whole);
        FAIL() << "a corrupt chunk was read";
    } catch (const ChunkReadError& e) {
        EXPECT_NE(std::string(e.what()).find("variable \"z\", rows 4-7, columns 8-15: "), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, CorruptChunks,
    ::testing::Values(CorruptCase{"checksum", makeLayout(NC_SHORT, 20, 30, 4, 8, false, 0, true), "checksum mismatch"},
                      CorruptCase{"checksum_under_shuffle", makeLayout(NC_FLOAT, 20, 30, 4, 8, true, 0, true),
                                  "checksum mismatch"},
                      CorruptCase{"deflate_stream", makeLayout(NC_SHORT, 20, 30, 4, 8, true, 5, false), "deflate stream"}),
    [](const ::testing::TestParamInfo<CorruptCase>& i) { return std::string(i.param.what); });

// An HDF5 file of one chunked 2-D int32 dataset "z" with the given filters set
// on it, written by the HDF5 library itself.
// With latest, in the library's newest file format (other chunk indexes).
std::vector<std::int32_t> writeHdf5(const std::string& path, const std::function<void(hid_t)>& filters,
                                    bool latest = false, hsize_t rows = 10, hsize_t cols = 12) {
    std::vector<std::int32_t> values(rows * cols);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int32_t>(i * 3 % 1000) - 200;
    const hid_t fapl = H5Pcreate(H5P_FILE_ACCESS);
    if (latest) H5Pset_libver_bounds(fapl, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
    const hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl);
    H5Pclose(fapl);
    const hsize_t dims[2] = {rows, cols}, chunk[2] = {4, 5};
    const hid_t space = H5Screate_simple(2, dims, nullptr);
    const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(dcpl, 2, chunk);
    filters(dcpl);
    const hid_t d = H5Dcreate2(f, "z", H5T_STD_I32LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
    H5Dwrite(d, H5T_NATIVE_INT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    H5Dclose(d);
    H5Pclose(dcpl);
    H5Sclose(space);
    H5Fclose(f);
    return values;
}

std::vector<std::int32_t> wholeInt32(const ChunkedVariable& v, ChunkReadCounts& counts) {
    std::vector<std::int32_t> out(v.rows * v.cols);
    counts = decodeWholeVariable(v, 2, std::as_writable_bytes(std::span(out)));
    return out;
}

// Filters this reader does not undo (here the library's n-bit and
// scale-offset packing) leave every chunk to the library.
TEST(ChunkedVariable, FiltersNotDecodedHereAreLeftToTheLibrary) {
    const std::vector<std::pair<const char*, std::function<void(hid_t)>>> cases = {
        {"nbit", [](hid_t p) { H5Pset_nbit(p); }},
        {"scaleoffset", [](hid_t p) { H5Pset_scaleoffset(p, H5Z_SO_INT, H5Z_SO_INT_MINBITS_DEFAULT); }},
        {"scaleoffset_then_deflate", [](hid_t p) {
             H5Pset_scaleoffset(p, H5Z_SO_INT, H5Z_SO_INT_MINBITS_DEFAULT);
             H5Pset_deflate(p, 1);
         }}};
    for (const auto& [what, filters] : cases) {
        SCOPED_TRACE(what);
        test::TempDir dir;
        const std::string path = dir.file("v.h5");
        const std::vector<std::int32_t> values = writeHdf5(path, filters);
        const ChunkedVariable v = probed(path);
        EXPECT_FALSE(v.decodable);
        ChunkReadCounts counts;
        EXPECT_EQ(wholeInt32(v, counts), values);
        EXPECT_EQ(counts.throughLibrary, v.chunkCount());
        EXPECT_EQ(counts.decoded, 0u);
    }
}

// In the newest file format: every chunk is decoded here, except the edge
// chunks of a dataset that stores them unfiltered (their filter mask does not
// say so), which the library reads.
TEST(ChunkedVariable, NewestFileFormatAndUnfilteredEdgeChunks) {
    struct Case {
        const char* what;
        bool unfilteredEdges;
        std::size_t decoded, throughLibrary;
    };
    for (const Case& c : {Case{"all filtered", false, 9, 0}, Case{"edges unfiltered", true, 4, 5}}) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string path = dir.file("v.h5");
        const std::vector<std::int32_t> values = writeHdf5(
            path,
            [&](hid_t p) {
                H5Pset_shuffle(p);
                H5Pset_deflate(p, 3);
                if (c.unfilteredEdges) H5Pset_chunk_opts(p, H5D_CHUNK_DONT_FILTER_PARTIAL_CHUNKS);
            },
            true);
        const ChunkedVariable v = probed(path);
        EXPECT_TRUE(v.decodable);
        ChunkReadCounts counts;
        EXPECT_EQ(wholeInt32(v, counts), values);
        EXPECT_EQ(counts.decoded, c.decoded);
        EXPECT_EQ(counts.throughLibrary, c.throughLibrary);
    }
}

std::vector<std::byte> zlibOf(std::span<const std::byte> data) {
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::byte> out(n);
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 6);
    out.resize(n);
    return out;
}

// A chunk stored with optional filters skipped (its filter mask says so, as
// the library writes it when such a filter fails) is decoded here without
// them, bit for bit.
TEST(ChunkedVariable, ChunksStoredWithOptionalFiltersSkippedAreDecodedWithoutThem) {
    // Chunk (1, 0), 4 x 5 int32 values, of a shuffle (filter 0), deflate (1) pipeline.
    std::vector<std::int32_t> plain(20);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = 5000 + static_cast<std::int32_t>(i * 77);
    const auto plainBytes = std::as_bytes(std::span(plain));
    std::vector<std::byte> shuffled(plainBytes.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        for (std::size_t b = 0; b < 4; ++b) shuffled[b * plain.size() + i] = plainBytes[i * 4 + b];
    struct Case {
        const char* what;
        std::uint32_t mask;
        std::vector<std::byte> stored;
    };
    const Case cases[] = {{"deflate skipped", 2u, shuffled},
                          {"shuffle skipped", 1u, zlibOf(plainBytes)},
                          {"both skipped", 3u, {plainBytes.begin(), plainBytes.end()}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string path = dir.file("v.h5");
        std::vector<std::int32_t> values = writeHdf5(path, [](hid_t p) {
            H5Pset_shuffle(p);
            H5Pset_deflate(p, 3);
        });
        test::rewriteChunk(path, "z", 4, 0, c.mask, c.stored);
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t k = 0; k < 5; ++k) values[(4 + r) * 12 + k] = plain[r * 5 + k];
        const ChunkedVariable v = probed(path);
        EXPECT_TRUE(v.decodable);
        ChunkReadCounts counts;
        EXPECT_EQ(wholeInt32(v, counts), values);
        EXPECT_EQ(counts.decoded, v.chunkCount());
        EXPECT_EQ(counts.throughLibrary, 0u);
    }
}

// A filter mask that skips a filter the variable requires (Fletcher-32, or
// one declared mandatory), or that skips a filter that changed the size, is
// damage: refused like any damaged chunk, never read as values.
TEST(ChunkedVariable, MasksSkippingARequiredOrSizeChangingFilterAreDamage) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> write;   // a 20 x 30 variable "z" in chunks of 4 x 8
        std::uint32_t mask;
        const char* message;
    };
    auto netcdf = [](nc_type t, bool shuffle, int deflate, bool fletcher) {
        return [=](const std::string& path) { writeVar(path, makeLayout(t, 20, 30, 4, 8, shuffle, deflate, fletcher)); };
    };
    auto hdf5 = [](std::function<void(hid_t)> filters) {
        return [=](const std::string& path) {
            const hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
            const hsize_t dims[2] = {20, 30}, chunk[2] = {4, 8};
            const hid_t space = H5Screate_simple(2, dims, nullptr);
            const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
            H5Pset_chunk(dcpl, 2, chunk);
            filters(dcpl);
            std::vector<std::int32_t> values(600);
            for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int32_t>(i % 97) - 40;
            const hid_t d = H5Dcreate2(f, "z", H5T_STD_I32LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
            H5Dwrite(d, H5T_NATIVE_INT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
            H5Dclose(d);
            H5Pclose(dcpl);
            H5Sclose(space);
            H5Fclose(f);
        };
    };
    const Case cases[] = {
        // Compressed bytes that the library would hand over as values.
        {"deflate skipped", netcdf(NC_SHORT, false, 5, false), 1u, "stored with "},
        {"shuffle and deflate skipped", netcdf(NC_SHORT, true, 5, false), 3u, "stored with "},
        // The library reads past its buffer here and crashes.
        {"all skipped, checksummed doubles", netcdf(NC_DOUBLE, true, 5, true), 7u,
         "skips the Fletcher-32 filter, which the variable requires"},
        {"deflate skipped before a checksum", hdf5([](hid_t p) {
             H5Pset_deflate(p, 4);
             H5Pset_fletcher32(p);
         }),
         1u, "stored with "},
        {"a mandatory deflate skipped", hdf5([](hid_t p) {
             const unsigned level = 4;
             H5Pset_filter(p, H5Z_FILTER_DEFLATE, H5Z_FLAG_MANDATORY, 1, &level);
         }),
         1u, "skips the deflate filter, which the variable requires"},
        // Not decoded here: the library reads it, once its mask is checked.
        {"checksum skipped under scale-offset", hdf5([](hid_t p) {
             H5Pset_scaleoffset(p, H5Z_SO_INT, H5Z_SO_INT_MINBITS_DEFAULT);
             H5Pset_fletcher32(p);
         }),
         2u, "skips the Fletcher-32 filter, which the variable requires"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string path = dir.file("v.nc");
        c.write(path);
        test::rewriteChunk(path, "z", 4, 8, c.mask);   // chunk (1, 1)
        const ChunkedVariable v = probed(path);
        try {
            std::vector<std::byte> whole(v.rows * v.cols * v.type.size);
            decodeWholeVariable(v, 3, whole);
            FAIL() << "a chunk whose mask skips a filter it needs was read";
        } catch (const ChunkReadError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("variable \"z\", rows 4-7, columns 8-15: ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Whatever order the pipeline applied the filters in (h5py, and so h5netcdf
// and xarray, checksum the compressed bytes; the netCDF library checksums the
// values), the chunks decode here to the library's values; a damaged byte
// under the checksum is still found.
TEST(ChunkedVariable, EveryOrderOfTheKnownFiltersDecodes) {
    struct Case {
        const char* what;
        std::vector<ChunkFilter> order;
    };
    using F = ChunkFilter;
    const Case cases[] = {
        {"shuffle, deflate, checksum", {F::Shuffle, F::Deflate, F::Fletcher32}},
        {"checksum, shuffle, deflate", {F::Fletcher32, F::Shuffle, F::Deflate}},
        {"shuffle, checksum, deflate", {F::Shuffle, F::Fletcher32, F::Deflate}},
        {"deflate, shuffle", {F::Deflate, F::Shuffle}},
        {"deflate, checksum, shuffle", {F::Deflate, F::Fletcher32, F::Shuffle}},
        {"checksum, deflate, checksum", {F::Fletcher32, F::Deflate, F::Fletcher32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto filters = [&](hid_t p) {
            for (const F f : c.order) {
                if (f == F::Shuffle) H5Pset_shuffle(p);
                if (f == F::Deflate) H5Pset_deflate(p, 6);
                if (f == F::Fletcher32) H5Pset_fletcher32(p);
            }
        };
        test::TempDir dir;
        const std::string path = dir.file("v.h5");
        const std::vector<std::int32_t> values = writeHdf5(path, filters, false, 37, 41);
        const ChunkedVariable v = probed(path);
        ASSERT_EQ(v.filters, c.order);
        EXPECT_TRUE(v.decodable);
        ChunkReadCounts counts;
        EXPECT_EQ(wholeInt32(v, counts), values);
        EXPECT_EQ(counts.decoded, v.chunkCount());

        const test::StoredChunk at = test::storedChunkAt(path, "z", 4, 5);   // chunk (1, 1)
        ASSERT_NE(at.addr, HADDR_UNDEF);
        test::flipBytes(path, at.addr + at.size / 2, 1);
        EXPECT_THROW(wholeInt32(v, counts), ChunkReadError);
    }
}

// A small file whose one chunk is declared far larger than its variable (a
// growable dataset may declare that) would take two buffers of the whole
// chunk per worker: it is refused, naming the chunk's shape and size.
TEST(ChunkedVariable, AChunkDeclaredFarLargerThanItsVariableIsRefused) {
    test::TempDir dir;
    const std::string path = dir.file("v.h5");
    const hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    const hsize_t dims[2] = {256, 256}, most[2] = {H5S_UNLIMITED, H5S_UNLIMITED}, chunk[2] = {8192, 8192};
    const hid_t space = H5Screate_simple(2, dims, most);
    const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(dcpl, 2, chunk);
    H5Pset_shuffle(dcpl);
    H5Pset_deflate(dcpl, 1);
    const hid_t d = H5Dcreate2(f, "z", H5T_STD_I16LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
    std::vector<std::int16_t> values(256 * 256, 7);
    H5Dwrite(d, H5T_NATIVE_SHORT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    H5Dclose(d);
    H5Pclose(dcpl);
    H5Sclose(space);
    H5Fclose(f);
    ASSERT_LT(std::filesystem::file_size(path), 1u << 20);

    const ChunkedVariable v = probed(path);
    ASSERT_TRUE(v.decodable);
    try {
        std::vector<std::byte> whole(v.rows * v.cols * 2);
        decodeWholeVariable(v, 4, whole);
        FAIL() << "the chunk was decoded";
    } catch (const ChunkReadError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("variable \"z\", rows 0-255, columns 0-255: a chunk of 8192 x 8192 values "
                                              "(134217728 bytes decoded), of which only 256 x 256 lie inside",
                                              0),
                  0u)
            << e.what();
    }
}

// Whatever is not a chunked 2-D variable of an HDF5 file is left to the
// caller's own reading.
TEST(ChunkedVariable, ProbeDeclinesWhatIsNotAChunkedTwoDimensionalVariable) {
    test::TempDir dir;
    auto netcdf = [&](const std::string& name, int mode, int storage, int ndims) {
        const std::string path = dir.file(name);
        int nc = -1, dims[2], var = -1;
        ncCheck(nc_create(path.c_str(), mode | NC_CLOBBER, &nc), "create");
        ncCheck(nc_def_dim(nc, "y", 6, &dims[0]), "dim");
        ncCheck(nc_def_dim(nc, "x", 7, &dims[1]), "dim");
        ncCheck(nc_def_var(nc, "z", NC_SHORT, ndims, dims, &var), "var");
        if (mode & NC_NETCDF4) {
            const std::size_t chunks[2] = {3, 3};
            ncCheck(nc_def_var_chunking(nc, var, storage, storage == NC_CHUNKED ? chunks : nullptr), "chunking");
        }
        ncCheck(nc_close(nc), "close");
        return path;
    };
    EXPECT_FALSE(probeChunkedVariable(netcdf("classic.nc", NC_CLASSIC_MODEL, 0, 2), "z"));
    EXPECT_FALSE(probeChunkedVariable(netcdf("cdf5.nc", NC_64BIT_DATA, 0, 2), "z"));
    EXPECT_FALSE(probeChunkedVariable(netcdf("contiguous.nc", NC_NETCDF4, NC_CONTIGUOUS, 2), "z"));
    EXPECT_FALSE(probeChunkedVariable(netcdf("onedim.nc", NC_NETCDF4, NC_CHUNKED, 1), "z"));
    const std::string chunked = netcdf("chunked.nc", NC_NETCDF4, NC_CHUNKED, 2);
    EXPECT_TRUE(probeChunkedVariable(chunked, "z"));
    EXPECT_FALSE(probeChunkedVariable(chunked, "w"));
    EXPECT_FALSE(probeChunkedVariable(chunked, ""));
    EXPECT_FALSE(probeChunkedVariable(dir.file("absent.nc"), "z"));
    EXPECT_FALSE(probeChunkedVariable(dir.path.string(), "z"));
}

// The workers run in the caller's floating-point mode (not the held one of
// the HDF5 calls: underflows taken as zero) but with its traps held, and with
// the interrupts blocked, so that neither a trap nor an interrupt is ever
// taken on one of them; the caller's mode is restored, and a NaN among the
// values traps nowhere on the way.
TEST(ChunkedVariable, DecodingUnderTheRunsTrapsKeepsTheCallersModeWithTheTrapsHeld) {
    test::TempDir dir;
    const std::string path = dir.file("v.nc");
    const VarLayout s = makeLayout(NC_DOUBLE, 30, 30, 7, 7, true, 1, true);
    writeVar(path, s);
    const std::vector<std::byte> reference = libraryRead(path, s);
    std::fenv_t before;
    std::fegetenv(&before);
    applyFloatingPointMode();
    const int traps = fegetexcept();
    const unsigned csr = _mm_getcsr() & 0x8040u;   // flush to zero, denormals as zero
    std::vector<std::byte> whole(reference.size());
    std::mutex m;
    std::set<int> workerTraps;
    std::set<unsigned> workerCsr;
    std::set<bool> interruptsBlocked;
    const ChunkedVariable v = probed(path);
    const std::vector<ChunkCoord> all = allChunks(v);
    decodeChunks(v, all, 4, [&](const DecodedChunk&) {
        sigset_t mask;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        std::lock_guard lock(m);
        workerTraps.insert(fegetexcept());
        workerCsr.insert(_mm_getcsr() & 0x8040u);
        interruptsBlocked.insert(sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
                                 sigismember(&mask, SIGHUP) == 1);
    });
    decodeWholeVariable(v, 4, whole);
    const int after = fegetexcept();
    std::fesetenv(&before);
    EXPECT_NE(traps, 0);
    EXPECT_EQ(after, traps);
    EXPECT_EQ(workerTraps, std::set<int>{0});
    EXPECT_EQ(workerCsr, std::set<unsigned>{csr});
    EXPECT_EQ(interruptsBlocked, std::set<bool>{true});
    EXPECT_TRUE(whole == reference);
}

// A floating-point fault of the work on a chunk (here a division by zero in
// the sink) is not trapped on the worker that does it, where no handler can
// recover: it is raised again on the caller's thread once the workers are
// joined, and trapped there in the caller's mode.
double divided(double a, double b) { return a / b; }
double (*volatile divide)(double, double) = divided;

TEST(ChunkedVariable, AFaultOfAWorkerIsTrappedOnTheCallersThread) {
    test::TempDir dir;
    const std::string path = dir.file("v.nc");
    writeVar(path, makeLayout(NC_SHORT, 30, 30, 7, 7, true, 1, false));
    const ChunkedVariable v = probed(path);
    const auto run = [&] {
        struct sigaction sa {};
        sa.sa_handler = [](int) { ::_exit(::gettid() == ::getpid() ? 30 : 31); };   // 30: on the caller's thread
        ::sigaction(SIGFPE, &sa, nullptr);
        applyFloatingPointMode();
        const std::vector<ChunkCoord> all = allChunks(v);
        decodeChunks(v, all, 3, [&](const DecodedChunk& d) {
            if (d.chunk.row == 1 && d.chunk.col == 1) static_cast<void>(divide(1.0, 0.0));
        });
        ::_exit(32);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(30), "");
}

// When the system gives fewer threads than the read would use, or none,
// fewer decode the chunks, or the caller decodes each chunk it fetches: the
// values are the same.
TEST(ChunkedVariable, FewerThreadsOrNoneDecodeTheSameValues) {
    test::TempDir dir;
    const std::string path = dir.file("v.nc");
    const VarLayout s = makeLayout(NC_FLOAT, 33, 21, 8, 8, true, 5, true);
    writeVar(path, s);
    const std::vector<std::byte> reference = libraryRead(path, s);
    const ChunkedVariable v = probed(path);
    for (const long starts : {0L, 1L, 2L}) {
        SCOPED_TRACE(starts);
        sys::failThreadStartsAfter(starts);
        std::vector<std::byte> whole(reference.size());
        const ChunkReadCounts counts = decodeWholeVariable(v, 4, whole);
        ChunkCheck check(v, reference);
        const std::vector<ChunkCoord> some = {{3, 2}, {0, 0}, {1, 1}};
        const ChunkReadCounts part = decodeChunks(v, some, 4, [&](const DecodedChunk& d) { check(d); });
        sys::failThreadStartsAfter(-1);
        EXPECT_EQ(counts.decoded, v.chunkCount());
        EXPECT_TRUE(whole == reference);
        EXPECT_EQ(part.decoded, some.size());
        EXPECT_EQ(check.mismatches, 0u);
        EXPECT_EQ(check.seen.size(), some.size());
    }
}

// A file cut short or rewritten with other dimensions after it was probed is
// refused, naming the variable.
TEST(ChunkedVariable, AFileChangedSinceItWasProbedIsRefused) {
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut short" : "other dimensions");
        test::TempDir dir;
        const std::string path = dir.file("v.nc");
        writeVar(path, makeLayout(NC_SHORT, 30, 40, 8, 8, true, 2, true));
        const ChunkedVariable v = probed(path);
        if (cut)
            std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
        else
            writeVar(path, makeLayout(NC_SHORT, 31, 40, 8, 8, true, 2, true));
        std::vector<std::byte> whole(v.rows * v.cols * 2);
        try {
            decodeWholeVariable(v, 2, whole);
            FAIL() << "a changed file was read";
        } catch (const ChunkReadError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("variable \"z\": ", 0), 0u) << e.what();
        }
    }
}

// The netCDF library may hold the file open meanwhile (the dataset reader
// does): both read it, and the library's handle still works afterwards.
TEST(ChunkedVariable, ReadsAFileTheNetcdfLibraryHoldsOpen) {
    test::TempDir dir;
    const std::string path = dir.file("v.nc");
    const VarLayout s = makeLayout(NC_SHORT, 30, 40, 8, 8, true, 2, true);
    writeVar(path, s);
    const std::vector<std::byte> reference = libraryRead(path, s);
    int nc = -1, var = -1;
    ncCheck(nc_open(path.c_str(), NC_NOWRITE, &nc), "open");
    ncCheck(nc_inq_varid(nc, "z", &var), "varid");
    const ChunkedVariable v = probed(path);
    std::vector<std::byte> whole(reference.size()), again(reference.size());
    decodeWholeVariable(v, 3, whole);
    ncCheck(nc_get_var(nc, var, again.data()), "get");
    ncCheck(nc_close(nc), "close");
    EXPECT_TRUE(whole == reference);
    EXPECT_TRUE(again == reference);
}

// Asking for a chunk outside the grid is the caller's mistake; an exception
// from the sink stops the reading and reaches the caller.
TEST(ChunkedVariable, WrongChunksAndSinkFailuresReachTheCaller) {
    test::TempDir dir;
    const std::string path = dir.file("v.nc");
    writeVar(path, makeLayout(NC_SHORT, 40, 40, 4, 4, true, 1, false));
    const ChunkedVariable v = probed(path);
    const std::vector<ChunkCoord> outside = {{0, 0}, {10, 0}};
    EXPECT_THROW(decodeChunks(v, outside, 2, [](const DecodedChunk&) {}), std::invalid_argument);
    const std::vector<ChunkCoord> all = allChunks(v);
    ASSERT_EQ(all.size(), 100u);
    // On one worker the chunks reach the sink in order, so the failure at
    // chunk (2, 2), the 23rd, is the last call; on three, the failure still
    // reaches the caller (how many chunks the others finish meanwhile depends
    // on the machine's load, so it is not counted).
    for (const unsigned threads : {1u, 3u}) {
        std::atomic<int> calls = 0;
        EXPECT_THROW(decodeChunks(v, all, threads,
                                  [&](const DecodedChunk& d) {
                                      ++calls;
                                      if (d.chunk == ChunkCoord{2, 2}) throw std::runtime_error("sink");
                                  }),
                     std::runtime_error);
        if (threads == 1) {
            EXPECT_EQ(calls.load(), 23);
        }
    }
    std::vector<std::byte> small(10);
    EXPECT_THROW(decodeWholeVariable(v, 1, small), std::invalid_argument);
    // Nothing wanted: nothing read, no thread started.
    const ChunkReadCounts none = decodeChunks(v, {}, 4, [](const DecodedChunk&) { ADD_FAILURE(); });
    EXPECT_EQ(none.decoded + none.throughLibrary, 0u);
}

} // namespace
} // namespace lf
