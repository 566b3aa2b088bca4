#include "datasets/netcdf_band_read.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include "datasets/chunk_pipeline.h"
#include "datasets/chunk_values.h"
#include "datasets/chunked_variable.h"
#include "datasets/chunks_stored.h"
#include "datasets/netcdf_coordinates.h"
#include "datasets/ordered_summary.h"
#include "sys/stop_request.h"
#include "sys/worker_pool.h"

namespace lf::netcdf {

namespace {

// A band's size: whole rows of chunks (or single rows of a variable read
// through the library), as many as make about this many bytes of values.
constexpr std::size_t bandTarget = std::size_t{32} << 20;

// The first unusable value of a band, by the file's row and column.
struct FirstBad {
    std::mutex lock;
    std::size_t row = static_cast<std::size_t>(-1), column = 0;
    void note(std::size_t r, std::size_t c) {
        const std::lock_guard<std::mutex> hold(lock);
        if (r < row || (r == row && c < column)) row = r, column = c;
    }
};

struct BandReader : VariableRead {
    DataGrid& g;
    RowArranger arranger;
    std::size_t es = bytesPerValue(u.type), out = l.out;
    // Two bands, in the grid's order: one read while the other is summed.
    std::array<DataGrid, 2> bands;
    DataGrid* band = &bands[0];   // the one being read
    OrderedSummary all;     // every value read
    bool summarize = false;
    std::size_t blocksRead = 0, valuesRead = 0;
    // The chunks the file stores, learned once (none: every chunk is read).
    std::optional<StoredChunks> stored;

    BandReader(const VariableRead& v, DataGrid& grid) : VariableRead(v), g(grid), arranger(v.l, v.u, grid) {}

    void beginBands(std::size_t bandRows, std::size_t count) {
        try {
            for (std::size_t q = 0; q < count; ++q) {
                static_cast<GridFrame&>(bands[q]) = g;
                bands[q].unpack16 = g.unpack16;
                bands[q].values = untouchedDataValues(u.type, bandRows * out);
            }
        } catch (const std::bad_alloc&) {
            r.refuse("cannot allocate a band of " + std::to_string(bandRows) + " x " + std::to_string(out) +
                     " values of " + theVar);
        }
    }

    // The stored rows a .. a + k - 1 into the band, decoded chunk by chunk on
    // every core: each worker puts its chunk's values in their places, checks
    // them, and gathers their summary.
    void decodeBand(const ChunkedVariable& v, std::size_t a, std::size_t k, std::size_t row0, unsigned decodeThreads) {
        unsigned char* const base = band->values.bytes.get();
        std::vector<ChunkCoord> chunks;
        for (std::size_t cr = a / v.chunkRows; cr * v.chunkRows < a + k; ++cr)
            for (std::size_t cc = 0; cc < v.chunkGridCols(); ++cc) chunks.push_back({cr, cc});
        // The chunks the file never stored hold no values: the band is marked
        // missing first, and only the stored chunks are read over it.
        if (stored && !stored->every) {
            arranger.markMissing(base, k * out);
            std::vector<ChunkCoord> read;
            for (const ChunkCoord& c : chunks) {
                if (std::binary_search(stored->ids.begin(), stored->ids.end(), chunkId(v, c))) {
                    read.push_back(c);
                    continue;
                }
                const std::size_t rows = std::min(v.chunkRows, v.rows - c.row * v.chunkRows);
                const std::size_t cols = std::min(v.chunkCols, v.cols - c.col * v.chunkCols);
                if (summarize) all.s.addMissing(rows * cols);
            }
            chunks = std::move(read);
        }
        FirstBad bad;
        std::mutex summaryLock;
        const ChunkSink sink = [&](const DecodedChunk& c) {
            std::size_t missed = 0;   // counted by the summary, which the band's notes take
            OrderedSummary mine;
            if (summarize) mine.s = ValueSummary(all.s.cuts);
            for (std::size_t q = 0; q < c.rows; ++q) {
                const std::size_t row = c.firstRow + q, gridRow = l.southUp ? l.rows - 1 - row : row;
                const std::size_t west = l.eastToWest ? l.n - (c.firstCol + c.cols) : c.firstCol;
                const std::size_t at = (gridRow - row0) * out + west;
                unsigned char* const run = base + at * es;
                toGridValues(c.values, q * c.rowStride, c.cols, v.type, u.type, l.eastToWest, run);
                std::size_t b = noBadValue;
                if (u.type == ValueType::Int16)
                    arranger.markOtherFills16(run, c.cols);   // no 16-bit value is refused
                else
                    b = arranger.check(run, c.cols, missed);
                if (b != noBadValue) {
                    bad.note(row, c.firstCol + (l.eastToWest ? c.cols - 1 - b : b));
                } else if (summarize) {
                    mine.addRun(*band, at, c.cols, gridRow * out + west);
                }
            }
            if (summarize) {
                const std::lock_guard<std::mutex> hold(summaryLock);
                all.merge(mine);
            }
        };
        try {
            decodeChunks(v, chunks, v.filters.empty() ? 1 : decodeThreads, sink);
        } catch (const ChunkReadError& e) {
            r.refuse(std::string("cannot read ") + e.what());
        }
        blocksRead += chunks.size();
        if (bad.row != static_cast<std::size_t>(-1)) refuseUnusableValue(r, theVar, l, bad.row, bad.column);
        if (out != l.n)
            for (std::size_t q = 0; q < k; ++q) std::memcpy(base + (q * out + l.n) * es, base + q * out * es, es);
    }

    // The stored rows a .. a + k - 1 into the band through the library.
    void readBandThroughLibrary(std::size_t a, std::size_t k, std::size_t row0) {
        unsigned char* const base = band->values.bytes.get();
        std::vector<std::size_t> start, count;
        r.region(a, k, 0, l.n, start, count);
        int st = NC_NOERR;
        switch (u.type) {
        case ValueType::Int16: st = nc_get_vara_short(r.nc, var, start.data(), count.data(), reinterpret_cast<short*>(base)); break;
        case ValueType::Float32: st = nc_get_vara_float(r.nc, var, start.data(), count.data(), reinterpret_cast<float*>(base)); break;
        case ValueType::Float64: st = nc_get_vara_double(r.nc, var, start.data(), count.data(), reinterpret_cast<double*>(base)); break;
        }
        r.check(st, "read the values of " + theVar);
        std::size_t missed = 0;
        const std::size_t b = arranger.arrange(base, k, missed);
        if (b != noBadValue) {
            const std::size_t gridRow = row0 + b / l.n, j = b % l.n;
            refuseUnusableValue(r, theVar, l, l.storedRow(gridRow), l.storedColumn(j));
        }
        blocksRead += k;
        if (!summarize) return;
        // The summary of the band's rows, gathered on every core.
        std::mutex lock;
        std::atomic<std::size_t> next{0};
        sys::runOnThreads(std::min(sys::usableProcessors(), k), [&](std::size_t) {
            OrderedSummary mine;
            mine.s = ValueSummary(all.s.cuts);
            for (std::size_t q = next++; q < k; q = next++) mine.addRun(*band, q * out, l.n, (row0 + q) * out);
            const std::lock_guard<std::mutex> hold(lock);
            all.merge(mine);
        }, {.holdTraps = true});
    }
};

} // namespace

BandThreads bandThreadsFor(std::size_t processors) {
    BandThreads t;
    t.sum = std::max<std::size_t>(1, processors / 3);
    t.decode = static_cast<unsigned>(processors > t.sum + 1 ? processors - t.sum - 1 : 1);
    return t;
}

void readVariableInBands(const VariableRead& nv, std::vector<std::uint64_t> wanted, DataGrid& g,
                         ValueSummary* summary, double south, double north, const BandSink& take,
                         std::size_t bandBytes) {
    const Reader& r = nv.r;
    const Layout& l = nv.l;
    BandReader reader(nv, g);
    const std::size_t es = reader.es, out = l.out;
    if (summary) {
        reader.summarize = true;
        reader.all.s = ValueSummary(summary->cuts);
    }

    std::optional<ChunkedVariable> chunked;
    std::size_t chunk[2] = {0, 0};
    if (r.chunking(nv.var, chunk[0], chunk[1]) == NC_CHUNKED) {
        chunked = probeChunkedVariable(r.path, g.variable);
        if (chunked && !(chunked->rows == l.rows && chunked->cols == l.n && chunked->chunkRows == chunk[0] &&
                         chunked->chunkCols == chunk[1]))
            chunked.reset();
    }
    if (chunked && reader.arranger.canMarkMissing()) reader.stored = storedChunksOf(*chunked);
    // Bands of whole rows of chunks; the library reads rows of any other variable.
    const std::size_t unitRows = chunked ? chunked->chunkRows : 1;
    const std::size_t rowBytes = out * es;
    const std::size_t target = bandBytes > 0 ? bandBytes : bandTarget;
    std::size_t bandRows = std::max<std::size_t>(1, target / rowBytes / unitRows) * unitRows;
    bandRows = std::min(bandRows, (l.rows + unitRows - 1) / unitRows * unitRows);

    try {
        g.values = zeroedDataValues(nv.u.type, wanted.size());
    } catch (const std::bad_alloc&) {
        r.refuse("cannot allocate the " + std::to_string(wanted.size()) + " values of " + nv.theVar +
                 " the samples take");
    }
    // The bands in the grid's order, north to south: for a variable stored
    // south up, from its last stored band back to its first. Each band read
    // is handed to take on a thread of its own while the next one is read
    // into the other buffer: take sees the bands one at a time, in order.
    const std::size_t bands = (l.rows + bandRows - 1) / bandRows;
    reader.beginBands(bandRows, bands > 1 ? 2 : 1);
    sys::WorkerPool taker({.holdTraps = true});
    std::size_t wantedAt = 0, read = 0;
    for (std::size_t q = 0; q < bands; ++q) {
        sys::stopPoint();   // the caller may want the read to stop
        const std::size_t b = l.southUp ? bands - 1 - q : q;
        const std::size_t a = b * bandRows, k = std::min(bandRows, l.rows - a);
        const std::size_t row0 = reader.arranger.gridRowOf(a, k);
        // The band's latitudes, from its north row to its south row, one row
        // of margin either way.
        const double top = g.latMax - (static_cast<double>(row0) - 1.0) * g.dLat;
        const double bottom = g.latMax - (static_cast<double>(row0 + k)) * g.dLat;
        const std::size_t firstIndex = row0 * out, endIndex = (row0 + k) * out;
        const auto from = std::lower_bound(wanted.begin() + static_cast<std::ptrdiff_t>(wantedAt), wanted.end(),
                                           std::uint64_t{firstIndex});
        const auto to = std::lower_bound(from, wanted.end(), std::uint64_t{endIndex});
        const bool needed = (bottom <= north && top >= south) || from != to;
        if (!needed) continue;
        DataGrid& band = reader.bands[read++ % 2];
        reader.band = &band;
        band.nLat = static_cast<int>(k);
        reader.valuesRead += k * out;
        if (chunked)
            reader.decodeBand(*chunked, a, k, row0, bandThreadsFor(sys::usableProcessors()).decode);
        else
            reader.readBandThroughLibrary(a, k, row0);
        // The values the samples take, kept.
        for (auto w = from; w != to; ++w)
            std::memcpy(g.values.bytes.get() + static_cast<std::size_t>(w - wanted.begin()) * es,
                        band.values.bytes.get() + (static_cast<std::size_t>(*w) - firstIndex) * es, es);
        wantedAt = static_cast<std::size_t>(to - wanted.begin());
        if (reader.summarize && out != l.n)
            for (std::size_t i = 0; i < k; ++i) reader.all.addRun(band, i * out + l.n, 1, (row0 + i) * out + l.n);
        // The band before is taken by now; this one is taken while the next
        // is read. With no thread to be had, this one takes it.
        taker.finish();
        const int firstRow = static_cast<int>(row0) + 1;
        if (taker.start(1, [&take, &band, firstRow](std::size_t) { take(band, firstRow); }) == 0) take(band, firstRow);
    }
    taker.finish();

    std::size_t missing = 0;
    for (std::size_t p = 0; p < wanted.size(); ++p) missing += g.missingAt(p);
    g.inPart = true;
    g.held = std::move(wanted);
    g.missingCount = missing;
    g.partRead.blocksRead = reader.blocksRead;
    g.partRead.blocks = chunked ? chunked->chunkCount() : l.rows;
    g.partRead.blockName = chunked ? "chunks" : "rows";
    g.partRead.inBands = true;
    g.partRead.valuesRead = reader.valuesRead;
    if (summary) *summary = reader.all.s;
}

} // namespace lf::netcdf
