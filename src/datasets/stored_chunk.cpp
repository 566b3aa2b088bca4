/*
 * Undoes a chunk's filter pipeline with every buffer size worked out beforehand. The constructor
 * derives the byte count at each stage from the variable and sizes both scratch buffers once;
 * decode then walks the filters backwards, moving a span from the stored bytes into one scratch
 * buffer and then the other. Failures leave through chunkFails, which uses chunkExtent to say
 * where in the variable the chunk lies.
 */
#include "datasets/stored_chunk.h"

#include <algorithm>
#include <bit>

#include "common/quoted_text.h"

namespace lf {

ChunkExtent chunkExtent(const ChunkedVariable& v, ChunkCoord c) {
    const std::size_t r0 = c.row * v.chunkRows, c0 = c.col * v.chunkCols;
    // The chunk must start inside the variable, since these unsigned differences would wrap
    // otherwise. With 10 rows in chunks of 4, chunk row 2 starts at row 8 and covers 2 rows.
    return {r0, c0, std::min(v.chunkRows, v.rows - r0), std::min(v.chunkCols, v.cols - c0)};
}

void chunkFails(const ChunkedVariable& v, ChunkCoord c, const std::string& what) {
    const ChunkExtent e = chunkExtent(v, c);
    throw ChunkReadError("variable " + quote(v.variable) + ", rows " + std::to_string(e.firstRow) + "-" +
                         std::to_string(e.firstRow + e.rows - 1) + ", columns " + std::to_string(e.firstCol) + "-" +
                         std::to_string(e.firstCol + e.cols - 1) + ": " + what);
}

StoredChunkDecoder::StoredChunkDecoder(const ChunkedVariable& v) : v_(v) {
    sizes_.push_back(v.chunkBytes());
    // One entry more than there are filters: 800 chunk bytes through Shuffle and then Fletcher32
    // give 800, 800, 804. The sizes never fall, so the last is the largest.
    for (const ChunkFilter f : v.filters) sizes_.push_back(sizes_.back() + (f == ChunkFilter::Fletcher32 ? 4 : 0));
    const std::size_t largest = sizes_.back();
    scratch_[0].resize(largest);
    scratch_[1].resize(largest);
}

const std::byte* StoredChunkDecoder::decode(ChunkCoord c, std::vector<std::byte>& stored) {
    std::span<std::byte> cur(stored);
    int in = -1;   // which scratch buffer cur lies in (-1: stored)
    std::size_t shuffles = v_.shuffleSizes.size();
    for (std::size_t i = v_.filters.size(); i-- > 0;) {
        const std::size_t want = sizes_[i];
        // The output goes to the buffer cur does not lie in, so no filter overwrites its own
        // input.
        const int out = in == 0 ? 1 : 0;
        switch (v_.filters[i]) {
        case ChunkFilter::Fletcher32:
            if (cur.size() != want + 4) wrongSize(c, cur.size(), want + 4);
            if (!fletcher32Matches(cur)) chunkFails(v_, c, "Fletcher-32 checksum mismatch");
            cur = cur.first(want);
            break;
        case ChunkFilter::Shuffle:
            if (cur.size() != want) wrongSize(c, cur.size(), want);
            if (shuffles == 0) chunkFails(v_, c, "a shuffle filter without its element size");
            // The element sizes are in pipeline order, so undoing the filters backwards takes them
            // from the end.
            unshuffle(cur, std::span(scratch_[out]).first(want), v_.shuffleSizes[--shuffles]);
            cur = std::span(scratch_[out]).first(want);
            in = out;
            break;
        case ChunkFilter::Deflate:
            switch (inflater_.inflate(cur, std::span(scratch_[out]).first(want))) {
            case InflateResult::Ok: break;
            case InflateResult::Corrupt: chunkFails(v_, c, "the deflate stream is corrupt");
            case InflateResult::WrongSize:
                chunkFails(v_, c, "the deflate stream does not inflate to the chunk's " + std::to_string(want) + " bytes");
            }
            cur = std::span(scratch_[out]).first(want);
            in = out;
            break;
        case ChunkFilter::Other: chunkFails(v_, c, "a filter this reader does not decode");
        }
    }
    if (cur.size() != v_.chunkBytes()) wrongSize(c, cur.size(), v_.chunkBytes());
    // Swapped last and in place, because the filters worked on the bytes in their stored order.
    if (v_.bigEndian != (std::endian::native == std::endian::big)) swapBytes(cur, v_.type.size);
    return cur.data();
}

void StoredChunkDecoder::wrongSize(ChunkCoord c, std::size_t got, std::size_t want) const {
    chunkFails(v_, c, "stored with " + std::to_string(got) + " bytes where " + std::to_string(want) + " are due");
}

} // namespace lf
