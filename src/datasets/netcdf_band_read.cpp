#include "datasets/netcdf_band_read.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>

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

// A band to read: the stored rows a .. a + k - 1, which are the grid's rows
// from row0 (0-based), and the range of the wanted values it holds.
struct BandPlan {
    std::size_t a = 0, k = 0, row0 = 0;
    std::size_t wantFrom = 0, wantTo = 0;
};

// Stops the decoding of the chunks once a band cannot be taken.
struct StopDecoding {};

struct BandReader : VariableRead {
    DataGrid& g;
    RowArranger arranger;
    std::size_t es = bytesPerValue(u.type), out = l.out;
    // Two bands, in the grid's order: one read while the other is summed.
    std::array<DataGrid, 2> bands;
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

    // Puts a chunk's values into their places in band (whose first grid row
    // is row0), checks them, and gathers their summary into mine.
    void placeChunk(const ChunkedVariable& v, const DecodedChunk& c, DataGrid& into, std::size_t row0, FirstBad& bad,
                    OrderedSummary& mine) {
        unsigned char* const base = into.values.bytes.get();
        std::size_t missed = 0;   // counted by the summary, which the band's notes take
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
            if (b != noBadValue)
                bad.note(row, c.firstCol + (l.eastToWest ? c.cols - 1 - b : b));
            else if (summarize)
                mine.addRun(into, at, c.cols, gridRow * out + west);
        }
    }

    // The chunks of band p that the file stores; the values of those it
    // never stored are counted in unstored.
    std::vector<ChunkCoord> storedChunksOfBand(const ChunkedVariable& v, const BandPlan& p, OrderedSummary& unstored) const {
        std::vector<ChunkCoord> chunks;
        for (std::size_t cr = p.a / v.chunkRows; cr * v.chunkRows < p.a + p.k; ++cr)
            for (std::size_t cc = 0; cc < v.chunkGridCols(); ++cc) {
                const ChunkCoord c{cr, cc};
                if (!stored || stored->every || std::binary_search(stored->ids.begin(), stored->ids.end(), chunkId(v, c))) {
                    chunks.push_back(c);
                    continue;
                }
                const std::size_t rows = std::min(v.chunkRows, v.rows - c.row * v.chunkRows);
                const std::size_t cols = std::min(v.chunkCols, v.cols - c.col * v.chunkCols);
                unstored.s.addMissing(rows * cols);
            }
        return chunks;
    }

    // Every band of the plan, decoded chunk by chunk on the decode workers in
    // one pass over their chunks, band after band, two buffers taking turns.
    // A band is handed to finish (on a thread of its own, in order) once its
    // last chunk is in; once finish is done with it, its buffer is made ready
    // for the band after next (marked missing first where the file stores
    // no chunk). A worker with a chunk of a band whose buffer is not yet
    // ready waits for it.
    void decodeBands(const ChunkedVariable& v, const std::vector<BandPlan>& plan, unsigned decodeThreads,
                     const std::function<void(std::size_t, DataGrid&)>& finish) {
        const std::size_t nb = plan.size();
        std::vector<std::size_t> bandOfChunkRow(v.chunkGridRows(), static_cast<std::size_t>(-1));
        std::vector<std::vector<ChunkCoord>> chunksOf(nb);
        std::vector<ChunkCoord> every;
        OrderedSummary unstored;
        unstored.s = ValueSummary(all.s.cuts);
        for (std::size_t i = 0; i < nb; ++i) {
            for (std::size_t cr = plan[i].a / v.chunkRows; cr * v.chunkRows < plan[i].a + plan[i].k; ++cr)
                bandOfChunkRow[cr] = i;
            chunksOf[i] = storedChunksOfBand(v, plan[i], unstored);
            every.insert(every.end(), chunksOf[i].begin(), chunksOf[i].end());
        }
        blocksRead += every.size();
        const bool marks = stored && !stored->every;

        std::mutex m;
        std::condition_variable changed;
        std::vector<std::size_t> remaining(nb, 0);
        std::array<std::size_t, 2> readyFor{static_cast<std::size_t>(-1), static_cast<std::size_t>(-1)};
        bool failed = false;
        const auto prepare = [&](std::size_t i) {
            DataGrid& into = bands[i % 2];
            into.nLat = static_cast<int>(plan[i].k);
            if (marks) arranger.markMissing(into.values.bytes.get(), plan[i].k * out);
            {
                const std::lock_guard<std::mutex> hold(m);
                remaining[i] = chunksOf[i].size();
                readyFor[i % 2] = i;
            }
            changed.notify_all();
        };
        const auto fail = [&] {
            {
                const std::lock_guard<std::mutex> hold(m);
                failed = true;
            }
            changed.notify_all();
        };
        FirstBad bad;
        std::mutex summaryLock;
        const ChunkSink sink = [&](const DecodedChunk& c) {
            const std::size_t i = bandOfChunkRow[c.chunk.row];
            {
                std::unique_lock<std::mutex> lock(m);
                changed.wait(lock, [&] { return failed || readyFor[i % 2] == i; });
                if (failed) throw StopDecoding{};
            }
            OrderedSummary mine;
            if (summarize) mine.s = ValueSummary(all.s.cuts);
            placeChunk(v, c, bands[i % 2], plan[i].row0, bad, mine);
            if (summarize) {
                const std::lock_guard<std::mutex> hold(summaryLock);
                all.merge(mine);
            }
            {
                const std::lock_guard<std::mutex> hold(m);
                // A band with a value that cannot be used is never taken.
                if (bad.row != static_cast<std::size_t>(-1)) failed = true;
                --remaining[i];
            }
            changed.notify_all();
        };
        const auto refuseBad = [&] {
            if (bad.row != static_cast<std::size_t>(-1)) refuseUnusableValue(r, theVar, l, bad.row, bad.column);
        };
        const unsigned workers = v.filters.empty() ? 1 : decodeThreads;

        sys::WorkerPool taker({.holdTraps = true});
        const auto takeBands = [&](std::size_t) {
            try {
                for (std::size_t i = 0; i < nb; ++i) {
                    {
                        std::unique_lock<std::mutex> lock(m);
                        changed.wait(lock, [&] { return failed || (readyFor[i % 2] == i && remaining[i] == 0); });
                        if (failed) return;
                    }
                    finish(i, bands[i % 2]);
                    if (i + 2 < nb) prepare(i + 2);
                }
            } catch (...) {
                fail();
                throw;
            }
        };
        for (std::size_t i = 0; i < std::min<std::size_t>(nb, 2); ++i) prepare(i);
        if (taker.start(1, takeBands) == 0) {
            // With no thread to be had, one band at a time on this one.
            for (std::size_t i = 0; i < nb; ++i) {
                if (i >= 2) prepare(i);
                try {
                    decodeChunks(v, chunksOf[i], workers, sink);
                } catch (const ChunkReadError& e) {
                    r.refuse(std::string("cannot read ") + e.what());
                } catch (const StopDecoding&) {
                }
                refuseBad();
                finish(i, bands[i % 2]);
            }
        } else {
            try {
                decodeChunks(v, every, workers, sink);
            } catch (const ChunkReadError& e) {
                fail();
                taker.join();
                r.refuse(std::string("cannot read ") + e.what());
            } catch (const StopDecoding&) {
                // A value that cannot be used, or the taker failed (finish
                // throws why).
                if (bad.row == static_cast<std::size_t>(-1)) {
                    taker.finish();
                    throw std::logic_error("the decoding of a dataset's bands stopped with no reason");
                }
            } catch (...) {
                fail();
                taker.join();
                throw;
            }
            if (bad.row != static_cast<std::size_t>(-1)) {
                fail();
                taker.join();
                refuseBad();
            }
            taker.finish();
        }
        if (summarize) all.merge(unstored);
    }

    // The stored rows a .. a + k - 1 into band through the library.
    void readBandThroughLibrary(std::size_t a, std::size_t k, std::size_t row0, DataGrid& band) {
        unsigned char* const base = band.values.bytes.get();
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
            for (std::size_t q = next++; q < k; q = next++) mine.addRun(band, q * out, l.n, (row0 + q) * out);
            const std::lock_guard<std::mutex> hold(lock);
            all.merge(mine);
        }, {.holdTraps = true});
    }
};

} // namespace

BandThreads bandThreadsFor(std::size_t processors) {
    BandThreads t;
    t.sum = std::max<std::size_t>(1, processors * 2 / 5);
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
    // The bands to read, in the grid's order, north to south (for a variable
    // stored south up, from its last stored band back to its first): those
    // with a row the parts reach or a value the samples take.
    const std::size_t bands = (l.rows + bandRows - 1) / bandRows;
    std::vector<BandPlan> plan;
    for (std::size_t q = 0, wantedAt = 0; q < bands; ++q) {
        BandPlan p;
        const std::size_t b = l.southUp ? bands - 1 - q : q;
        p.a = b * bandRows;
        p.k = std::min(bandRows, l.rows - p.a);
        p.row0 = reader.arranger.gridRowOf(p.a, p.k);
        // The band's latitudes, from its north row to its south row, one row
        // of margin either way.
        const double top = g.latMax - (static_cast<double>(p.row0) - 1.0) * g.dLat;
        const double bottom = g.latMax - (static_cast<double>(p.row0 + p.k)) * g.dLat;
        const auto from = std::lower_bound(wanted.begin() + static_cast<std::ptrdiff_t>(wantedAt), wanted.end(),
                                           std::uint64_t{p.row0 * out});
        const auto to = std::lower_bound(from, wanted.end(), std::uint64_t{(p.row0 + p.k) * out});
        p.wantFrom = static_cast<std::size_t>(from - wanted.begin());
        p.wantTo = static_cast<std::size_t>(to - wanted.begin());
        wantedAt = p.wantTo;
        if ((bottom <= north && top >= south) || from != to) plan.push_back(p);
    }
    // A band holds at most the variable's rows, however many a chunk declares.
    reader.beginBands(std::min(bandRows, l.rows), plan.size() > 1 ? 2 : 1);

    // A band read: the values the samples take kept, its seam column and
    // that column's summary, and the band handed to take.
    OrderedSummary seams;
    seams.s = ValueSummary(reader.all.s.cuts);
    const auto finish = [&](std::size_t i, DataGrid& band) {
        const BandPlan& p = plan[i];
        if (out != l.n)
            for (std::size_t q = 0; q < p.k; ++q) {
                unsigned char* const row = band.values.bytes.get() + q * out * es;
                std::memcpy(row + l.n * es, row, es);
                if (reader.summarize) seams.addRun(band, q * out + l.n, 1, (p.row0 + q) * out + l.n);
            }
        const std::size_t firstIndex = p.row0 * out;
        for (std::size_t w = p.wantFrom; w < p.wantTo; ++w)
            std::memcpy(g.values.bytes.get() + w * es,
                        band.values.bytes.get() + (static_cast<std::size_t>(wanted[w]) - firstIndex) * es, es);
        take(band, static_cast<int>(p.row0) + 1);
    };
    for (const BandPlan& p : plan) reader.valuesRead += p.k * out;

    if (chunked) {
        reader.decodeBands(*chunked, plan, bandThreadsFor(sys::usableProcessors()).decode, finish);
    } else {
        // Through the library, band by band; each band is taken on a thread
        // of its own while the next one is read into the other buffer (with
        // no thread to be had, this one takes it).
        sys::WorkerPool taker({.holdTraps = true});
        for (std::size_t i = 0; i < plan.size(); ++i) {
            sys::stopPoint();   // the caller may want the read to stop
            DataGrid& band = reader.bands[i % 2];
            band.nLat = static_cast<int>(plan[i].k);
            reader.readBandThroughLibrary(plan[i].a, plan[i].k, plan[i].row0, band);
            taker.finish();
            if (taker.start(1, [&finish, &band, i](std::size_t) { finish(i, band); }) == 0) finish(i, band);
        }
        taker.finish();
    }
    if (reader.summarize) reader.all.merge(seams);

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
