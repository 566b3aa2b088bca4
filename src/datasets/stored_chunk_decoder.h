#pragma once
// Decoding the stored bytes of one chunk: the filters of the variable's
// pipeline undone in reverse order, whatever that order, with the filters the
// chunk's filter mask says were skipped left out, and every size checked
// before it is used. Pure byte work, safe on any thread; one decoder per
// thread.
#include <cstddef>
#include <cstdint>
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

// A chunk is decoded whole, in its full declared shape (the filters work on
// the whole chunk), whatever part of it lies inside the variable. A chunk
// whose decoded bytes exceed this and more than twice the bytes of its part
// inside the variable is refused (see checkChunkFits) rather than decoded.
inline constexpr std::size_t chunkAllowanceBytes = std::size_t{64} << 20;
// The most that the decoding buffers of all workers hold at once (two
// decoded chunks each); fewer workers decode chunks that large.
inline constexpr std::size_t decodingBudgetBytes = std::size_t{1} << 30;
// A deflate stream gives at most this many bytes for each of its own.
inline constexpr std::size_t deflateMostRatio = 1032;

// Refuses (a ChunkReadError naming the chunk's shape and decoded size) a
// chunk that is to be decoded or read in full although it lies mostly
// outside the variable and its decoded bytes exceed chunkAllowanceBytes.
void checkChunkFits(const ChunkedVariable& v, ChunkCoord c);

// How many of at most `threads` workers decode the chunks of v at once: their
// two decoding buffers of a chunk each within decodingBudgetBytes, at least one.
std::size_t decodingWorkers(const ChunkedVariable& v, std::size_t threads);

// The inflater and two buffers the filters are undone between, grown as a
// chunk needs them (never before its stored size is known to allow it). v
// must be decodable and outlive it.
class StoredChunkDecoder {
public:
    explicit StoredChunkDecoder(const ChunkedVariable& v) : v_(v) {}
    // The chunk's values (chunkBytes() of them, native byte order), decoded
    // from its stored bytes into stored itself or into a buffer of the
    // decoder, valid until the next call; a ChunkReadError when they do not
    // decode. Bit i of skipped set: filter i of the pipeline was skipped when
    // the chunk was written (its filter mask). Skipping a filter the
    // variable requires is damage; so is a skip that leaves the stored bytes
    // of a size the remaining filters cannot have given.
    const std::byte* decode(ChunkCoord c, std::vector<std::byte>& stored, std::uint32_t skipped = 0);

    // The bytes of the decoding buffers now held.
    std::size_t bufferBytes() const { return scratch_[0].size() + scratch_[1].size(); }

private:
    [[noreturn]] void wrongSize(ChunkCoord c, std::size_t got, std::size_t want) const;
    std::span<std::byte> buffer(int which, std::size_t n, ChunkCoord c);
    const ChunkedVariable& v_;
    std::vector<std::byte> scratch_[2];
    Inflater inflater_;
};

// Bit i set: filter i of the pipeline is skipped by mask (bits for filters the
// pipeline does not have are ignored, as the library ignores them).
std::uint32_t skippedFilters(const ChunkedVariable& v, std::uint32_t mask);

// The message for a chunk whose filter mask skips a filter the variable
// requires ("" when it skips none).
std::string requiredFilterSkipped(const ChunkedVariable& v, std::uint32_t mask);

} // namespace lf
