#include "datasets/netcdf_whole_read.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <limits>
#include <mutex>
#include <new>
#include <optional>

#include "datasets/chunk_values.h"
#include "datasets/chunk_pipeline.h"
#include "datasets/chunked_variable.h"
#include "datasets/chunks_stored.h"
#include "datasets/ordered_summary.h"
#include "datasets/netcdf_coordinates.h"
#include "datasets/shortest_number.h"
#include "sys/worker_pool.h"
#include "sys/stop_request.h"

namespace lf::netcdf {

namespace {

// The grid's storage for rows x out values, or the refusal.
void allocateValues(const Reader& r, const Layout& l, ValueType type, DataGrid& g) {
    const std::size_t es = bytesPerValue(type);
    const std::string sizeText = std::to_string(l.rows) + " x " + std::to_string(l.out) + " values";
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(l.rows) * l.out, std::uint64_t{es}, &bytes) ||
        bytes > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()))
        r.refuse("cannot allocate " + sizeText + ": the size overflows");
    try {
        g.values = untouchedDataValues(type, l.rows * l.out);
    } catch (const std::bad_alloc&) {
        r.refuse("cannot allocate " + sizeText + " (" + std::to_string(bytes) + " bytes)");
    }
}

// The values read in blocks of whole rows, each read straight into the place
// its rows take in the grid and turned round there: a few MiB at a time, and
// whole chunks of a chunked variable, so that each chunk is read once.
struct BlockReader : VariableRead {
    DataGrid& g;
    RowArranger arranger;
    std::size_t es = bytesPerValue(u.type);

    // The findings of one block, kept until its thread is joined.
    struct Finished {
        std::size_t row0 = 0, bad = noBadValue, missing = 0;
    };

    std::size_t blockRows() const {
        std::size_t chunk[2] = {1, 1};
        const int storage = r.chunking(var, chunk[0], chunk[1]);
        const std::size_t chunkRows = storage == NC_CHUNKED && chunk[0] > 0 ? chunk[0] : 1;
        const std::size_t target = std::size_t{4} << 20;
        std::size_t rows = std::max<std::size_t>(1, target / (l.n * es));
        rows = std::max(chunkRows, rows / chunkRows * chunkRows);
        return std::min(rows, l.rows);
    }

    void finish(unsigned char* block, std::size_t k, Finished& f) { f.bad = arranger.arrange(block, k, f.missing); }

    // Takes in a block's findings: its missing values, or the refusal of a
    // value that cannot be used, named by its position in the file.
    void takeIn(Finished& done) {
        g.missingCount += done.missing;
        done.missing = 0;
        if (done.bad == noBadValue) return;
        const auto [lat, lon] = arranger.positionOf(done.row0, done.bad);
        r.refuse("the value of " + theVar + " at latitude " + shortestNumber(lat) + ", longitude " +
                 shortestNumber(lon) + " is infinite, or too large to unpack");
    }

    int readRows(std::size_t a, std::size_t k, unsigned char* block) const {
        std::vector<std::size_t> start, count;
        r.region(a, k, 0, l.n, start, count);
        switch (u.type) {
        case ValueType::Int16: return nc_get_vara_short(r.nc, var, start.data(), count.data(), reinterpret_cast<short*>(block));
        case ValueType::Float32: return nc_get_vara_float(r.nc, var, start.data(), count.data(), reinterpret_cast<float*>(block));
        case ValueType::Float64: return nc_get_vara_double(r.nc, var, start.data(), count.data(), reinterpret_cast<double*>(block));
        }
        return NC_NOERR;
    }

    // While the library reads a block, a second thread turns the one before
    // round and checks it, so that the work on the values hides behind the
    // reading.
    void readAll() {
        const std::size_t rows = l.rows, out = l.out, step = blockRows();
        unsigned char* const base = g.values.bytes.get();
        Finished done;
        sys::WorkerPool helper({.holdTraps = true});
        auto collect = [&] {
            helper.finish();
            takeIn(done);
        };
        try {
            for (std::size_t a = 0; a < rows; a += step) {
                sys::stopPoint();   // the caller may want the read to stop
                const std::size_t k = std::min(step, rows - a);
                const std::size_t row0 = arranger.gridRowOf(a, k);   // first grid row of the block
                unsigned char* const block = base + row0 * out * es;
                const int st = readRows(a, k, block);
                collect();
                r.check(st, "read the values of " + theVar);
                done.row0 = row0;
                // With no thread to be had, this one does it.
                if (k * l.n >= (std::size_t{1} << 16) &&
                    helper.start(1, [this, &done, block, k](std::size_t) { finish(block, k, done); }) == 1)
                    continue;
                finish(block, k, done);
            }
            collect();
        } catch (...) {
            helper.join();
            throw;
        }
        // The appended column's missing values count too.
        g.missingCount += arranger.seamMissing();
    }
};

// A chunked netCDF-4 variable read whole with its chunks decoded on every
// core: each worker puts its chunk's values straight into their places in the
// grid (turned round), converted as the library converts them, and checks
// them there as a read in blocks of rows checks them.
void readAllChunks(const VariableRead& nv, const ChunkedVariable& v, DataGrid& g, ValueSummary* summary) {
    // Named one by one, not as a structured binding, which lambdas below
    // capture (a capture of a binding is not taken by every compiler).
    const Reader& r = nv.r;
    const std::string& theVar = nv.theVar;
    const Layout& l = nv.l;
    const Unpacking& u = nv.u;
    const RowArranger arranger(l, u, g);
    allocateValues(r, l, u.type, g);
    const std::size_t es = bytesPerValue(u.type), out = l.out;
    unsigned char* const base = g.values.bytes.get();
    std::atomic<std::size_t> missing{0};
    std::mutex badLock;
    std::size_t badRow = l.rows, badColumn = 0;   // the first unusable value, by stored row
    OrderedSummary all;
    if (summary) all.s = ValueSummary(summary->cuts);
    const ChunkSink sink = [&](const DecodedChunk& c) {
        std::size_t here = 0;
        OrderedSummary mine;
        if (summary) mine.s = ValueSummary(summary->cuts);
        for (std::size_t q = 0; q < c.rows; ++q) {
            const std::size_t row = c.firstRow + q, gridRow = l.southUp ? l.rows - 1 - row : row;
            // The chunk's part of the row lies in one run of the grid's row,
            // from its west end.
            const std::size_t west = l.eastToWest ? l.n - (c.firstCol + c.cols) : c.firstCol;
            unsigned char* const run = base + (gridRow * out + west) * es;
            for (std::size_t k = 0; k < c.cols; ++k) {
                const std::size_t at = l.eastToWest ? c.cols - 1 - k : k;
                toGridValue(c.values, q * c.rowStride + k, v.type, u.type, run + at * es);
            }
            const std::size_t bad = arranger.check(run, c.cols, here);
            if (summary && bad == noBadValue) mine.addRun(g, gridRow * out + west, c.cols);
            if (bad != noBadValue) {
                const std::size_t column = c.firstCol + (l.eastToWest ? c.cols - 1 - bad : bad);
                const std::lock_guard<std::mutex> hold(badLock);
                if (row < badRow || (row == badRow && column < badColumn)) badRow = row, badColumn = column;
            }
        }
        missing += here;
        if (summary) {
            const std::lock_guard<std::mutex> hold(badLock);
            all.merge(mine);
        }
    };
    // The chunks the file never stored hold no values: the grid is marked
    // missing first, and only the stored chunks are read over it.
    std::vector<ChunkCoord> chunks;
    std::size_t notStored = 0;
    const std::optional<StoredChunks> stored = arranger.canMarkMissing() ? storedChunksOf(v) : std::nullopt;
    if (stored && !stored->every) {
        arranger.markMissing(base, l.rows * out);
        notStored = l.rows * l.n;
        chunks.reserve(stored->ids.size());
        for (const std::uint64_t id : stored->ids) {
            const ChunkCoord c = chunkOfId(v, id);
            chunks.push_back(c);
            notStored -= std::min(v.chunkRows, v.rows - c.row * v.chunkRows) * std::min(v.chunkCols, v.cols - c.col * v.chunkCols);
        }
    } else {
        chunks = allChunks(v);
    }
    try {
        decodeChunks(v, chunks, v.filters.empty() ? 1 : 0, sink);
    } catch (const ChunkReadError& e) {
        r.refuse(std::string("cannot read ") + e.what());
    }
    missing += notStored;
    all.s.missing += notStored;
    if (badRow < l.rows) refuseUnusableValue(r, theVar, l, badRow, badColumn);
    // The repeated seam column, and its missing values.
    if (out != l.n)
        for (std::size_t i = 0; i < l.rows; ++i) std::memcpy(base + (i * out + l.n) * es, base + i * out * es, es);
    g.missingCount = missing + arranger.seamMissing();
    if (summary) {
        if (out != l.n)
            for (std::size_t i = 0; i < l.rows; ++i) all.addRun(g, i * out + l.n, 1);
        *summary = all.s;
    }
}

} // namespace

bool readWholeVariable(const VariableRead& nv, DataGrid& g, ValueSummary* summary) {
    // Named one by one, not as a structured binding, which lambdas below
    // capture (a capture of a binding is not taken by every compiler).
    const Reader& r = nv.r;
    const int var = nv.var;
    const Layout& l = nv.l;
    const Unpacking& u = nv.u;
    std::size_t chunk[2] = {0, 0};
    if (r.chunking(var, chunk[0], chunk[1]) == NC_CHUNKED) {
        const std::optional<ChunkedVariable> v = probeChunkedVariable(r.path, g.variable);
        if (v && v->rows == l.rows && v->cols == l.n && v->chunkRows == chunk[0] && v->chunkCols == chunk[1]) {
            readAllChunks(nv, *v, g, summary);
            return summary != nullptr;
        }
    }
    BlockReader blocks{nv, g, RowArranger(l, u, g)};
    allocateValues(r, l, u.type, g);
    blocks.readAll();
    return false;
}

} // namespace lf::netcdf
