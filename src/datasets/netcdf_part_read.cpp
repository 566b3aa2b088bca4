#include "datasets/netcdf_part_read.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include "datasets/chunk_values.h"
#include "datasets/chunk_pipeline.h"
#include "datasets/chunked_variable.h"
#include "datasets/chunks_stored.h"

#include "datasets/netcdf_coordinates.h"
#include "sys/stop_request.h"

namespace lf::netcdf {

namespace {

// A wanted value: where it stands in the file, the stored block holding it,
// and its place among the values held.
struct Want {
    std::uint64_t block;
    std::size_t row, column;   // the file's, 0-based
    std::size_t at;            // index into the held values
};

// The shape of the variable's stored blocks: chunks, or for a contiguous
// variable single rows (read in runs of nearby columns).
struct BlockShape {
    bool chunked = false;
    std::size_t rows = 1, columns = 1;   // of a chunk
    std::size_t across = 1;              // blocks along a row of the file
    std::size_t count = 0;               // blocks in the variable
};

BlockShape blockShapeOf(const Reader& r, int var, const Layout& l) {
    std::size_t chunk[2] = {1, 1};
    const int storage = r.chunking(var, chunk[0], chunk[1]);
    BlockShape s;
    if (storage == NC_CHUNKED && chunk[0] > 0 && chunk[1] > 0) {
        s.chunked = true;
        s.rows = chunk[0];
        s.columns = chunk[1];
    } else {
        s.columns = l.n;
    }
    s.across = (l.n + s.columns - 1) / s.columns;
    s.count = (l.rows + s.rows - 1) / s.rows * s.across;
    return s;
}

// Values of one row that lie closer than this are read in one run.
constexpr std::size_t runGap = 1024;

int readRect(const Reader& r, int var, ValueType type, std::size_t row0, std::size_t rows, std::size_t col0,
             std::size_t cols, unsigned char* into) {
    std::vector<std::size_t> start, count;
    r.region(row0, rows, col0, cols, start, count);
    switch (type) {
    case ValueType::Int16: return nc_get_vara_short(r.nc, var, start.data(), count.data(), reinterpret_cast<short*>(into));
    case ValueType::Float32: return nc_get_vara_float(r.nc, var, start.data(), count.data(), reinterpret_cast<float*>(into));
    case ValueType::Float64: break;
    }
    return nc_get_vara_double(r.nc, var, start.data(), count.data(), reinterpret_cast<double*>(into));
}

// The reading of the wanted values, sorted by block: through the library one
// read at a time, or, for a chunked netCDF-4 variable, with its chunks
// decoded on every core and the wanted values taken from each as it is
// decoded. Either way the values are checked as a whole read checks them.
struct PartReader : VariableRead {
    const RowArranger& arranger;
    const BlockShape& shape;
    const std::vector<Want>& wants;
    unsigned char* held;
    std::size_t es;
    std::size_t missing = 0, blocksRead = 0;

    // Checks the m values gathered for wants[a..a+m) and puts them in their
    // places; returns the index among them of a value that cannot be used.
    std::size_t place(unsigned char* picked, std::size_t a, std::size_t m, std::size_t& missed) const {
        const std::size_t bad = arranger.check(picked, m, missed);
        if (bad != noBadValue) return bad;
        for (std::size_t q = 0; q < m; ++q) std::memcpy(held + wants[a + q].at * es, picked + q * es, es);
        return noBadValue;
    }

    void readThroughLibrary() {
        std::vector<unsigned char> block, picked;
        const ValueType type = arranger.u.type;
        for (std::size_t a = 0; a < wants.size();) {
            sys::stopPoint();   // the caller may want the read to stop
            // The wants of one read: a chunk, or a run of one row.
            std::size_t b = a + 1;
            std::size_t row0 = 0, rows = 0, col0 = 0, cols = 0;
            if (shape.chunked) {
                while (b < wants.size() && wants[b].block == wants[a].block) ++b;
                row0 = wants[a].row / shape.rows * shape.rows;
                rows = std::min(shape.rows, l.rows - row0);
                col0 = wants[a].column / shape.columns * shape.columns;
                cols = std::min(shape.columns, l.n - col0);
                ++blocksRead;
            } else {
                while (b < wants.size() && wants[b].row == wants[a].row &&
                       wants[b].column - wants[b - 1].column <= runGap)
                    ++b;
                row0 = wants[a].row;
                rows = 1;
                col0 = wants[a].column;
                cols = wants[b - 1].column - col0 + 1;
                blocksRead += a == 0 || wants[a - 1].row != row0;
            }
            block.resize(rows * cols * es);
            const int st = readRect(r, var, type, row0, rows, col0, cols, block.data());
            if (st != NC_NOERR)
                r.refuse("cannot read the values of " + theVar + " at rows " + std::to_string(row0) + "-" +
                         std::to_string(row0 + rows - 1) + ", columns " + std::to_string(col0) + "-" +
                         std::to_string(col0 + cols - 1) + ": " + nc_strerror(st));
            const std::size_t m = b - a;
            picked.resize(m * es);
            for (std::size_t q = 0; q < m; ++q) {
                const Want& w = wants[a + q];
                std::memcpy(picked.data() + q * es, block.data() + ((w.row - row0) * cols + (w.column - col0)) * es, es);
            }
            const std::size_t bad = place(picked.data(), a, m, missing);
            if (bad != noBadValue) refuseUnusableValue(r, theVar, l, wants[a + bad].row, wants[a + bad].column);
            a = b;
        }
    }

    void decodeChunksOnEveryCore(const ChunkedVariable& v) {
        // The chunks wanted, in the order of the wants, and where each one's
        // wants begin.
        std::vector<ChunkCoord> chunks;
        std::vector<std::uint64_t> ids;
        std::vector<std::size_t> first;
        for (std::size_t a = 0; a < wants.size(); ++a)
            if (a == 0 || wants[a].block != wants[a - 1].block) {
                chunks.push_back({wants[a].row / shape.rows, wants[a].column / shape.columns});
                ids.push_back(wants[a].block);
                first.push_back(a);
            }
        first.push_back(wants.size());
        // The wanted values in chunks the file never stored are missing, with
        // no read; only the stored chunks are read.
        std::size_t notStored = 0;
        const std::optional<StoredChunks> stored =
            arranger.canMarkMissing() ? storedChunksOf(v, std::span<const std::uint64_t>(ids)) : std::nullopt;
        if (stored && !stored->every) {
            std::vector<ChunkCoord> read;
            for (std::size_t k = 0; k < chunks.size(); ++k) {
                if (std::binary_search(stored->ids.begin(), stored->ids.end(), ids[k])) {
                    read.push_back(chunks[k]);
                    continue;
                }
                for (std::size_t a = first[k]; a < first[k + 1]; ++a) arranger.markMissing(held + wants[a].at * es, 1);
                notStored += first[k + 1] - first[k];
            }
            chunks = std::move(read);
        }
        std::atomic<std::size_t> missed{0};
        std::mutex badLock;
        std::size_t badWant = wants.size();   // the first unusable value, in the order of the wants
        const ValueType type = arranger.u.type;
        const ChunkSink sink = [&](const DecodedChunk& c) {
            const auto k = static_cast<std::size_t>(
                std::lower_bound(ids.begin(), ids.end(), std::uint64_t{c.chunk.row * shape.across + c.chunk.col}) -
                ids.begin());
            const std::size_t a = first[k], m = first[k + 1] - a;
            std::vector<unsigned char> picked(m * es);
            for (std::size_t q = 0; q < m; ++q) {
                const Want& w = wants[a + q];
                toGridValue(c.values, (w.row - c.firstRow) * c.rowStride + (w.column - c.firstCol), v.type, type,
                            picked.data() + q * es);
            }
            std::size_t here = 0;
            const std::size_t bad = place(picked.data(), a, m, here);
            missed += here;
            if (bad != noBadValue) {
                const std::lock_guard<std::mutex> hold(badLock);
                badWant = std::min(badWant, a + bad);
            }
        };
        try {
            // Chunks stored without filters need no decoding, only copying:
            // one worker does it, as handing them to many costs more than it saves.
            decodeChunks(v, chunks, v.filters.empty() ? 1 : 0, sink);
        } catch (const ChunkReadError& e) {
            r.refuse(std::string("cannot read ") + e.what());
        }
        if (badWant < wants.size()) refuseUnusableValue(r, theVar, l, wants[badWant].row, wants[badWant].column);
        missing = missed + notStored;
        blocksRead = chunks.size();
    }
};

} // namespace

void readVariableInPart(const VariableRead& v, std::vector<std::uint64_t> wanted, DataGrid& g) {
    // Named one by one, not as a structured binding, which lambdas below
    // capture (a capture of a binding is not taken by every compiler).
    const Reader& r = v.r;
    const int var = v.var;
    const std::string& theVar = v.theVar;
    const Layout& l = v.l;
    const Unpacking& u = v.u;
    const ValueType type = u.type;
    const RowArranger arranger(l, u, g);
    const std::size_t es = bytesPerValue(type);
    const BlockShape shape = blockShapeOf(r, var, l);

    std::vector<Want> wants;
    try {
        wants.reserve(wanted.size());
        g.values = zeroedDataValues(type, wanted.size());
    } catch (const std::bad_alloc&) {
        r.refuse("cannot allocate the " + std::to_string(wanted.size()) + " values of " + theVar + " the samples take");
    }
    for (std::size_t p = 0; p < wanted.size(); ++p) {
        const std::size_t gridRow = static_cast<std::size_t>(wanted[p] / l.out);
        const std::size_t gridColumn = static_cast<std::size_t>(wanted[p] % l.out);
        Want w{0, l.storedRow(gridRow), l.storedColumn(gridColumn), p};
        w.block = w.row / shape.rows * shape.across + w.column / shape.columns;
        wants.push_back(w);
    }
    std::sort(wants.begin(), wants.end(), [](const Want& a, const Want& b) {
        return a.block != b.block ? a.block < b.block : a.row != b.row ? a.row < b.row : a.column < b.column;
    });

    PartReader reader{v, arranger, shape, wants, g.values.bytes.get(), es};
    std::optional<ChunkedVariable> chunked;
    if (shape.chunked) chunked = probeChunkedVariable(r.path, g.variable);
    if (chunked && chunked->chunkRows == shape.rows && chunked->chunkCols == shape.columns &&
        chunked->rows == l.rows && chunked->cols == l.n)
        reader.decodeChunksOnEveryCore(*chunked);
    else
        reader.readThroughLibrary();
    const std::size_t missing = reader.missing, blocksRead = reader.blocksRead;

    g.inPart = true;
    g.held = std::move(wanted);
    g.missingCount = missing;
    g.partRead.blocksRead = blocksRead;
    g.partRead.blocks = shape.chunked ? shape.count : l.rows;
    g.partRead.blockName = shape.chunked ? "chunks" : "rows";
}

} // namespace lf::netcdf
