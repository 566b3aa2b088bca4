#include "datasets/netcdf_part_read.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "datasets/netcdf_coordinates.h"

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
    int storage = NC_CONTIGUOUS;
    std::size_t chunk[2] = {1, 1};
    if (nc_inq_var_chunking(r.nc, var, &storage, chunk) != NC_NOERR) storage = NC_CONTIGUOUS;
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
    const std::size_t start[2] = {row0, col0}, count[2] = {rows, cols};
    switch (type) {
    case ValueType::Int16: return nc_get_vara_short(r.nc, var, start, count, reinterpret_cast<short*>(into));
    case ValueType::Float32: return nc_get_vara_float(r.nc, var, start, count, reinterpret_cast<float*>(into));
    case ValueType::Float64: break;
    }
    return nc_get_vara_double(r.nc, var, start, count, reinterpret_cast<double*>(into));
}

} // namespace

void readVariableInPart(const Reader& r, int var, const std::string& theVar, const Layout& l, const Unpacking& u,
                        std::vector<std::uint64_t> wanted, DataGrid& g) {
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

    std::vector<unsigned char> block, picked;
    std::size_t missing = 0, blocksRead = 0;
    unsigned char* const held = g.values.bytes.get();
    for (std::size_t a = 0; a < wants.size();) {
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
            while (b < wants.size() && wants[b].row == wants[a].row && wants[b].column - wants[b - 1].column <= runGap)
                ++b;
            row0 = wants[a].row;
            rows = 1;
            col0 = wants[a].column;
            cols = wants[b - 1].column - col0 + 1;
            blocksRead += a == 0 || wants[a - 1].row != row0;
        }
        block.resize(rows * cols * es);
        r.check(readRect(r, var, type, row0, rows, col0, cols, block.data()), "read the values of " + theVar);

        // The wanted values, gathered, checked as a whole read checks them,
        // and put in their places.
        const std::size_t m = b - a;
        picked.resize(m * es);
        for (std::size_t q = 0; q < m; ++q) {
            const Want& w = wants[a + q];
            std::memcpy(picked.data() + q * es, block.data() + ((w.row - row0) * cols + (w.column - col0)) * es, es);
        }
        const std::size_t bad = arranger.check(picked.data(), m, missing);
        if (bad != noBadValue) refuseUnusableValue(r, theVar, l, wants[a + bad].row, wants[a + bad].column);
        for (std::size_t q = 0; q < m; ++q) std::memcpy(held + wants[a + q].at * es, picked.data() + q * es, es);
        a = b;
    }

    g.inPart = true;
    g.held = std::move(wanted);
    g.missingCount = missing;
    g.partRead.blocksRead = blocksRead;
    g.partRead.blocks = shape.chunked ? shape.count : l.rows;
    g.partRead.blockName = shape.chunked ? "chunks" : "rows";
}

} // namespace lf::netcdf
