/*
 * Decodes chunks whose filter masks may leave out part of the pipeline, and limits the memory this
 * takes. decode first goes forward through the applied filters to learn how many bytes the deflate
 * filter was given, or how many must be stored when there is none, and then goes backwards undoing
 * them. The data moves between two scratch buffers that grow on demand and are kept for later
 * chunks. checkChunkFits and decodingWorkers are separate checks that decode does not make itself,
 * so a caller has to apply them beforehand.
 */
#include "datasets/stored_chunk_decoder.h"

#include <algorithm>
#include <bit>
#include <new>

#include "common/quoted_text.h"

namespace lf {
namespace {

std::string filterName(const ChunkedVariable& v, std::size_t i) {
    switch (v.filters[i]) {
    case ChunkFilter::Deflate: return "the deflate filter";
    case ChunkFilter::Shuffle: return "the shuffle filter";
    case ChunkFilter::Fletcher32: return "the Fletcher-32 filter";
    case ChunkFilter::Other: break;
    }
    // Counted from 1 for the reader of the message, while i and the mask bits count from 0.
    return "filter " + std::to_string(i + 1) + " of its pipeline";
}

std::string shapeOf(const ChunkedVariable& v) {
    return std::to_string(v.chunkRows) + " x " + std::to_string(v.chunkCols) + " values (" +
           std::to_string(v.chunkBytes()) + " bytes decoded)";
}

} // namespace

ChunkExtent chunkExtent(const ChunkedVariable& v, ChunkCoord c) {
    const std::size_t r0 = c.row * v.chunkRows, c0 = c.col * v.chunkCols;
    // A chunk that starts beyond the variable's end would make these unsigned differences wrap, so
    // c must lie within the chunk grid.
    return {r0, c0, std::min(v.chunkRows, v.rows - r0), std::min(v.chunkCols, v.cols - c0)};
}

void chunkFails(const ChunkedVariable& v, ChunkCoord c, const std::string& what) {
    const ChunkExtent e = chunkExtent(v, c);
    throw ChunkReadError("variable " + quote(v.variable) + ", rows " + std::to_string(e.firstRow) + "-" +
                         std::to_string(e.firstRow + e.rows - 1) + ", columns " + std::to_string(e.firstCol) + "-" +
                         std::to_string(e.firstCol + e.cols - 1) + ": " + what);
}

void checkChunkFits(const ChunkedVariable& v, ChunkCoord c) {
    const ChunkExtent e = chunkExtent(v, c);
    const std::size_t decoded = v.chunkBytes(), inside = e.rows * e.cols * v.type.size;
    // Both conditions must fail for a refusal: a chunk of 100 MiB passes with 50 MiB inside the
    // variable and is refused with 40, while one of 64 MiB or less passes whatever its share.
    if (decoded <= chunkAllowanceBytes || decoded / 2 <= inside) return;
    chunkFails(v, c, "a chunk of " + shapeOf(v) + ", of which only " + std::to_string(e.rows) + " x " +
                         std::to_string(e.cols) + " lie inside the variable; a chunk decoded whole beyond " +
                         std::to_string(chunkAllowanceBytes) + " bytes must lie at least half inside it");
}

std::size_t decodingWorkers(const ChunkedVariable& v, std::size_t threads) {
    // Two buffers for each worker, each counted as if every filter added a four-byte checksum,
    // which is the upper bound.
    const std::size_t perWorker = 2 * (v.chunkBytes() + 4 * v.filters.size());
    // Without filters, chunks of 128 MiB need 256 MiB a worker, so at most 4 run. For chunks of
    // 600 MiB the division gives 0, which is raised to 1 so that the work still gets done.
    return std::max<std::size_t>(1, std::min(threads, decodingBudgetBytes / std::max<std::size_t>(perWorker, 1)));
}

std::uint32_t skippedFilters(const ChunkedVariable& v, std::uint32_t mask) {
    const std::size_t n = v.filters.size();
    // Shifting a 32-bit value by 32 or more is undefined, hence the separate case, in which every
    // mask bit has a filter. With 2 filters, mask 7 becomes 3.
    return n >= 32 ? mask : mask & ((std::uint32_t{1} << n) - 1);
}

std::string requiredFilterSkipped(const ChunkedVariable& v, std::uint32_t mask) {
    const std::uint32_t skipped = skippedFilters(v, mask) & v.requiredFilters;
    if (skipped == 0) return "";
    // The lowest set bit is the earliest such filter in the pipeline; if several required filters
    // are skipped, only that one is named.
    return "its filter mask skips " + filterName(v, static_cast<std::size_t>(std::countr_zero(skipped))) +
           ", which the variable requires";
}

const std::byte* StoredChunkDecoder::decode(ChunkCoord c, std::vector<std::byte>& stored, std::uint32_t skipped) {
    skipped = skippedFilters(v_, skipped);
    if (skipped & v_.requiredFilters) chunkFails(v_, c, requiredFilterSkipped(v_, skipped));
    const std::size_t n = v_.filters.size();
    auto applied = [&](std::size_t i) { return (skipped >> i & 1) == 0; };
    // The bytes given to the deflate filter when the chunk was written: the
    // chunk's, and four of a checksum for each Fletcher-32 filter before it.
    // Without deflate, the bytes stored; deflate is the one filter of
    // unknown output size (a variable has one at most).
    std::size_t forward = v_.chunkBytes();
    bool deflates = false;
    // Stops at deflate, because checksums added after it are not part of what it was given. For
    // 800 chunk bytes, Shuffle, Fletcher32, Deflate gives 804, but Deflate, Fletcher32 gives 800.
    // Without deflate the loop covers every applied filter, which makes forward the exact stored
    // size.
    for (std::size_t i = 0; i < n && !deflates; ++i) {
        if (!applied(i)) continue;
        if (v_.filters[i] == ChunkFilter::Fletcher32) forward += 4;
        if (v_.filters[i] == ChunkFilter::Deflate) deflates = true;
        if (v_.filters[i] == ChunkFilter::Other) chunkFails(v_, c, "a filter this reader does not decode");
    }
    if (!deflates && stored.size() != forward) wrongSize(c, stored.size(), forward);

    std::span<std::byte> cur(stored);
    int in = -1;   // which scratch buffer cur lies in (-1: stored)
    std::size_t shuffles = v_.shuffleSizes.size();
    for (std::size_t i = n; i-- > 0;) {
        const ChunkFilter f = v_.filters[i];
        if (f == ChunkFilter::Shuffle && shuffles == 0) chunkFails(v_, c, "a shuffle filter without its element size");
        // The element size is taken even when this shuffle is skipped, so it must come before the
        // test of applied. Otherwise an earlier shuffle in the pipeline would be undone with the
        // size of a later one.
        const std::size_t shuffleSize = f == ChunkFilter::Shuffle ? v_.shuffleSizes[--shuffles] : 0;
        if (!applied(i)) continue;
        // Never the buffer that holds cur: buffer() may free the one it is asked for, which would
        // leave cur dangling.
        const int out = in == 0 ? 1 : 0;
        switch (f) {
        case ChunkFilter::Fletcher32:
            // When the checksum was added after deflate, the size due is not known here. This
            // lower bound keeps the subtraction below from wrapping.
            if (cur.size() < 4) chunkFails(v_, c, "stored with " + std::to_string(cur.size()) +
                                                      " bytes, too few to hold its Fletcher-32 checksum");
            if (!fletcher32Matches(cur)) chunkFails(v_, c, "Fletcher-32 checksum mismatch");
            cur = cur.first(cur.size() - 4);
            break;
        case ChunkFilter::Shuffle: {
            const std::span<std::byte> to = buffer(out, cur.size(), c);
            unshuffle(cur, to, shuffleSize);
            cur = to;
            in = out;
            break;
        }
        case ChunkFilter::Deflate: {
            // Refused before the buffer is made: a stream that cannot give
            // the chunk's bytes is damage, not a reason to allocate them.
            if (cur.size() < (forward + deflateMostRatio - 1) / deflateMostRatio)
                chunkFails(v_, c, "a deflate stream of " + std::to_string(cur.size()) +
                                      " bytes cannot inflate to a chunk of " + shapeOf(v_));
            // The size test above rounds up: 2064 bytes need a stream of at least 2, and 2065 need
            // 3.
            const std::span<std::byte> to = buffer(out, forward, c);
            switch (inflater_.inflate(cur, to)) {
            case InflateResult::Ok: break;
            case InflateResult::Corrupt: chunkFails(v_, c, "the deflate stream is corrupt");
            case InflateResult::WrongSize:
                // forward may exceed the chunk's own bytes by the checksums added before deflate,
                // which the loop removes in its later steps.
                chunkFails(v_, c, "the deflate stream does not inflate to the chunk's " + std::to_string(forward) + " bytes");
            }
            cur = to;
            in = out;
            break;
        }
        case ChunkFilter::Other: chunkFails(v_, c, "a filter this reader does not decode");
        }
    }
    if (cur.size() != v_.chunkBytes()) wrongSize(c, cur.size(), v_.chunkBytes());
    // Waits until all filters are undone, since checksums and shuffling apply to the stored byte
    // order. It writes in place, so stored itself changes when no filter moved the data.
    if (v_.bigEndian != (std::endian::native == std::endian::big)) swapBytes(cur, v_.type.size);
    return cur.data();
}

std::span<std::byte> StoredChunkDecoder::buffer(int which, std::size_t n, ChunkCoord c) {
    std::vector<std::byte>& b = scratch_[which];
    // A buffer that is already large enough is reused, so its size follows the largest chunk so
    // far. Growing drops the old contents, and with them any pointer an earlier decode returned
    // into this buffer.
    if (b.size() < n) {
        // Never the old and the new buffer at once.
        b = std::vector<std::byte>();
        try {
            b.resize(n);
        } catch (const std::bad_alloc&) {
            // Turns the failed allocation into a ChunkReadError, so that the message names the
            // chunk. The buffer is left empty and can be grown again by a later call.
            chunkFails(v_, c, "cannot allocate the " + std::to_string(n) + " bytes to decode it in");
        }
    }
    return std::span(b).first(n);
}

void StoredChunkDecoder::wrongSize(ChunkCoord c, std::size_t got, std::size_t want) const {
    chunkFails(v_, c, "stored with " + std::to_string(got) + " bytes where " + std::to_string(want) + " are due");
}

} // namespace lf
