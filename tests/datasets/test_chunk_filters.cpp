#include "datasets/chunk_filters.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lf {
namespace {

std::vector<std::byte> zlibStream(const std::vector<std::byte>& data) {
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::byte> out(n);
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 6);
    out.resize(n);
    return out;
}

std::vector<std::byte> bytes(std::size_t n) {
    std::vector<std::byte> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::byte>(i * 7 % 251);
    return v;
}

// The stream must inflate to exactly the chunk's size; a damaged or cut stream
// is corrupt; bytes stored after a whole stream are ignored.
TEST(ChunkFilters, InflateAcceptsOnlyAStreamOfTheChunksExactSize) {
    const std::vector<std::byte> data = bytes(5000);
    const std::vector<std::byte> stream = zlibStream(data);
    std::vector<std::byte> cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));
    std::vector<std::byte> damaged = stream;
    damaged[damaged.size() - 2] ^= std::byte{0x40};   // inside the Adler-32 trailer
    std::vector<std::byte> padded = stream;
    padded.insert(padded.end(), 8, std::byte{0});
    struct Case {
        const char* what;
        const std::vector<std::byte>& in;
        std::size_t outSize;
        InflateResult result;
    };
    const Case cases[] = {
        {"whole", stream, 5000, InflateResult::Ok},         {"padded", padded, 5000, InflateResult::Ok},
        {"short of the chunk", stream, 5001, InflateResult::WrongSize},
        {"beyond the chunk", stream, 4999, InflateResult::WrongSize},
        {"cut", cut, 5000, InflateResult::Corrupt},           {"damaged", damaged, 5000, InflateResult::Corrupt},
    };
    Inflater inflater;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::byte> out(c.outSize);
        EXPECT_EQ(inflater.inflate(c.in, out), c.result);
        if (c.result == InflateResult::Ok) {
            EXPECT_TRUE(out == data);
        }
    }
}

// Shuffled bytes come back in element order for every element size and for
// counts that are not a multiple of the vector width, the bytes left over
// after the last whole element kept where they are.
TEST(ChunkFilters, UnshuffleRestoresElementOrder) {
    for (const std::size_t size : {1u, 2u, 4u, 8u, 3u})
        for (const std::size_t n : {0u, 1u, 15u, 16u, 33u, 1000u})
            for (const std::size_t extra : {0u, 1u}) {
                SCOPED_TRACE(std::to_string(size) + " x " + std::to_string(n) + " + " + std::to_string(extra));
                const std::vector<std::byte> plain = bytes(n * size + extra * (size > 1 ? size - 1 : 0));
                std::vector<std::byte> shuffled(plain.size()), back(plain.size());
                for (std::size_t i = 0; i < n; ++i)
                    for (std::size_t b = 0; b < size; ++b) shuffled[b * n + i] = plain[i * size + b];
                for (std::size_t k = n * size; k < plain.size(); ++k) shuffled[k] = plain[k];
                unshuffle(shuffled, back, size);
                EXPECT_TRUE(back == plain);
            }
}

} // namespace
} // namespace lf
