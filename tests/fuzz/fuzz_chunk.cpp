// The decoding of a chunk's stored bytes on arbitrary input. The first byte
// chooses the element size (bits 0-1: 1, 2, 4 or 8 bytes), the byte order
// (bit 2), the pipeline (bits 3-6, from a table of the orders files use and
// others) and whether a filter mask follows (bit 7); the next two bytes the
// chunk's rows and columns (1..32 each); then, with bit 7, the filter mask
// (bit i: filter i skipped); the rest is the stored chunk. It decodes, or is
// refused with a chunk read error naming the chunk.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_io.h"
#include "datasets/stored_chunk_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const lf::fuzz::ProgramFloatingPointMode mode;
    if (size < 3) return 0;
    using F = lf::ChunkFilter;
    static const std::vector<std::vector<F>> pipelines = {
        {F::Deflate},
        {F::Shuffle, F::Deflate},
        {F::Fletcher32, F::Shuffle, F::Deflate},
        {F::Fletcher32},
        {F::Shuffle, F::Fletcher32},
        {F::Deflate, F::Fletcher32},
        {},
        {F::Shuffle, F::Shuffle, F::Fletcher32, F::Fletcher32, F::Deflate},
        // h5py's order: the checksum of the compressed bytes.
        {F::Shuffle, F::Deflate, F::Fletcher32},
        {F::Deflate, F::Shuffle},
        {F::Deflate, F::Fletcher32, F::Shuffle},
        {F::Shuffle, F::Fletcher32, F::Deflate},
        {F::Fletcher32, F::Deflate, F::Fletcher32},
        {F::Shuffle, F::Deflate, F::Shuffle, F::Fletcher32},
        {F::Shuffle},
        {F::Fletcher32, F::Shuffle, F::Deflate, F::Fletcher32},
    };
    lf::ChunkedVariable v;
    v.variable = "z";
    v.type = {lf::ElementKind::Signed, std::size_t{1} << (data[0] & 3)};
    v.bigEndian = (data[0] & 4) != 0;
    v.filters = pipelines[(data[0] >> 3) & 15];
    for (std::size_t i = 0; i < v.filters.size(); ++i) {
        if (v.filters[i] == F::Shuffle) v.shuffleSizes.push_back(static_cast<unsigned>(v.type.size));
        if (v.filters[i] == F::Fletcher32) v.requiredFilters |= 1u << i;
    }
    const std::size_t head = (data[0] & 0x80) ? 4 : 3;
    if (size < head) return 0;
    const std::uint32_t mask = head == 4 ? data[3] : 0;
    v.chunkRows = 1 + data[1] % 32;
    v.chunkCols = 1 + data[2] % 32;
    v.rows = 3 * v.chunkRows - (v.chunkRows > 1 ? 1 : 0);   // the last chunk row cut short
    v.cols = 2 * v.chunkCols;
    v.decodable = true;
    std::vector<std::byte> stored(size - head);
    for (std::size_t i = head; i < size; ++i) stored[i - head] = static_cast<std::byte>(data[i]);

    lf::StoredChunkDecoder decoder(v);
    try {
        // Every value read, so that the sanitizers see a buffer too short.
        const std::byte* values = decoder.decode({2, 1}, stored, mask);
        volatile unsigned sum = 0;
        for (std::size_t i = 0; i < v.chunkBytes(); ++i) sum = sum + static_cast<unsigned>(values[i]);
    } catch (const lf::ChunkReadError& e) {
        if (std::string(e.what()).rfind("variable \"z\", rows " + std::to_string(2 * v.chunkRows) + "-", 0) != 0)
            lf::fuzz::finding(std::string("a chunk error that does not name the chunk: ") + e.what());
    }
    return 0;
}
