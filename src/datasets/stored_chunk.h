#pragma once
// Decoding the stored bytes of one chunk: the filters of the variable's
// pipeline undone in reverse order, every size checked before it is used.
// Pure byte work, safe on any thread; one decoder per thread.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "datasets/chunk_filters.h"
#include "datasets/chunked_variable.h"

namespace lf {

// The rows and columns of the variable that chunk c covers (fewer than the
// chunk's shape at the variable's end).
struct ChunkExtent {
    std::size_t firstRow, firstCol, rows, cols;
};
ChunkExtent chunkExtent(const ChunkedVariable& v, ChunkCoord c);

// Throws the ChunkReadError that names the variable, the chunk's rows and
// columns, and what was wrong with it.
[[noreturn]] void chunkFails(const ChunkedVariable& v, ChunkCoord c, const std::string& what);

// The inflater and two buffers the filters are undone between, each as large
// as the largest intermediate result. v must be decodable and outlive it.
class StoredChunkDecoder {
public:
    explicit StoredChunkDecoder(const ChunkedVariable& v);
    // The chunk's values (chunkBytes() of them, native byte order), decoded
    // from its stored bytes into stored itself or into a buffer of the
    // decoder, valid until the next call; a ChunkReadError when they do not
    // decode.
    const std::byte* decode(ChunkCoord c, std::vector<std::byte>& stored);

private:
    [[noreturn]] void wrongSize(ChunkCoord c, std::size_t got, std::size_t want) const;
    const ChunkedVariable& v_;
    std::vector<std::size_t> sizes_;   // sizes_[i]: the bytes filter i was given when the chunk was written
    std::vector<std::byte> scratch_[2];
    Inflater inflater_;
};

} // namespace lf
