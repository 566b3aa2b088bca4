#include "datasets/stored_chunk_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lf {
namespace {

std::vector<std::byte> zlibOf(const std::vector<std::byte>& data) {
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::byte> out(n);
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 9);
    out.resize(n);
    return out;
}

// The stored bytes with their Fletcher-32 checksum appended (little-endian).
std::vector<std::byte> checksummed(std::vector<std::byte> b) {
    const std::uint32_t sum = fletcher32(b);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::byte>(sum >> (8 * i)));
    return b;
}

ChunkedVariable int16Variable(std::size_t rows, std::size_t cols, std::size_t chunkRows, std::size_t chunkCols,
                              std::vector<ChunkFilter> filters = {}) {
    ChunkedVariable v;
    v.variable = "z";
    v.rows = rows;
    v.cols = cols;
    v.chunkRows = chunkRows;
    v.chunkCols = chunkCols;
    v.type = {ElementKind::Signed, 2};
    v.filters = std::move(filters);
    for (std::size_t i = 0; i < v.filters.size(); ++i) {
        if (v.filters[i] == ChunkFilter::Shuffle) v.shuffleSizes.push_back(2);
        if (v.filters[i] == ChunkFilter::Fletcher32) v.requiredFilters |= 1u << i;
    }
    v.decodable = true;
    return v;
}

// A chunk declared larger than its stored deflate stream can inflate to is
// damaged, and refused before a buffer of its declared size is made; one that
// can is decoded in buffers no larger than its decoded bytes.
TEST(StoredChunk, DeclaredSizesTheStoredBytesCannotGiveAreRefusedBeforeAllocating) {
    using F = ChunkFilter;
    struct Case {
        const char* what;
        std::vector<F> filters;
        std::size_t chunkSide;
        std::vector<std::byte> stored;
        const char* message;   // nullptr: decodes to zeros
    };
    const std::vector<std::byte> few(100), zeros(64 * 64 * 2);
    const Case cases[] = {
        {"deflate", {F::Deflate}, 4096, zlibOf(few), "cannot inflate to a chunk of 4096 x 4096 values (33554432 bytes decoded)"},
        {"checksum of the compressed bytes", {F::Shuffle, F::Deflate, F::Fletcher32}, 4096, checksummed(zlibOf(few)),
         "cannot inflate to a chunk of 4096 x 4096 values"},
        {"checksum of the values", {F::Fletcher32, F::Shuffle, F::Deflate}, 4096, zlibOf(few), "cannot inflate to a chunk"},
        {"unfiltered", {}, 4096, few, "stored with 100 bytes where 33554432 are due"},
        {"inflatable", {F::Deflate}, 64, zlibOf(zeros), nullptr},
        {"inflatable under a checksum", {F::Shuffle, F::Deflate, F::Fletcher32}, 64, checksummed(zlibOf(zeros)), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChunkedVariable v = int16Variable(c.chunkSide, c.chunkSide, c.chunkSide, c.chunkSide, c.filters);
        StoredChunkDecoder decoder(v);
        std::vector<std::byte> stored = c.stored;
        if (c.message) {
            try {
                decoder.decode({0, 0}, stored);
                ADD_FAILURE() << "decoded";
            } catch (const ChunkReadError& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
            EXPECT_EQ(decoder.bufferBytes(), 0u);
        } else {
            const std::byte* values = decoder.decode({0, 0}, stored);
            EXPECT_EQ(std::vector<std::byte>(values, values + v.chunkBytes()), zeros);
            EXPECT_LE(decoder.bufferBytes(), 2 * v.chunkBytes());
        }
    }
}

// A chunk is decoded in its full declared shape. One whose decoded bytes pass
// the allowance is decoded only when at least half of it lies inside the
// variable; the refusal names the chunk's shape and size. Workers decoding
// chunks that large are fewer, their buffers within a fixed budget.
TEST(StoredChunk, ChunksMostlyOutsideTheirVariableAreRefusedNamingTheirSize) {
    struct Case {
        const char* what;
        std::size_t rows, cols, chunkRows, chunkCols;
        ChunkCoord chunk;
        const char* message;   // nullptr: decoded
        std::size_t workersOf15;
    };
    const Case cases[] = {
        {"far larger than the variable", 256, 256, 30000, 30000, {0, 0},
         "0-255, columns 0-255: a chunk of 30000 x 30000 values (1800000000 bytes decoded), of which only 256 x 256 lie "
         "inside the variable",
         1},
        {"a long column of chunks", 100000, 45, 40000000, 45, {0, 0}, "40000000 x 45 values (3600000000 bytes decoded)", 1},
        {"large, within the variable", 10000, 10000, 8192, 8192, {0, 0}, nullptr, 4},
        {"large, half inside", 12288, 8192, 8192, 8192, {1, 0}, nullptr, 4},
        {"large, less than half inside", 12287, 8192, 8192, 8192, {1, 0}, "of which only 4095 x 8192 lie inside", 4},
        {"beyond the variable, within the allowance", 10, 10, 4096, 4096, {0, 0}, nullptr, 15},
        {"ordinary", 1000, 1000, 256, 256, {3, 3}, nullptr, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChunkedVariable v = int16Variable(c.rows, c.cols, c.chunkRows, c.chunkCols);
        if (c.message) {
            try {
                checkChunkFits(v, c.chunk);
                ADD_FAILURE() << "not refused";
            } catch (const ChunkReadError& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        } else {
            EXPECT_NO_THROW(checkChunkFits(v, c.chunk));
        }
        EXPECT_EQ(decodingWorkers(v, 15), c.workersOf15);
    }
}

} // namespace
} // namespace lf
