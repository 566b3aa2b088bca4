#include "datasets/raster_blocks.h"

#include <gdal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <new>

#include "common/run_errors.h"
#include "datasets/chunk_values.h"
#include "datasets/gdal_calls.h"
#include "datasets/shortest_number.h"
#include "sys/held_traps.h"
#include "sys/stop_request.h"
#include "sys/worker_pool.h"

namespace lf::raster {

namespace {

[[noreturn]] void refuse(const RasterBlocks& b, const std::string& what) { throw IoError(b.unit, b.path, what); }

// How many workers read `blocks` blocks: one for blocks stored as they are
// (reading them costs less than handing them round), else every core, at
// least two blocks each.
std::size_t workersFor(const RasterBlocks& b, std::size_t blocks) {
    if (!b.compressed || blocks < 4) return 1;
    return std::min<std::size_t>(sys::usableProcessors(), blocks / 2);
}

// The first failure of the workers, by the order of their blocks: a worker
// that fails stops the others from taking more blocks, and every block
// before it has been taken already, so the one reported is the same whatever
// the timing.
struct FirstFailure {
    std::mutex lock;
    std::atomic<bool> stop{false};
    std::size_t at = std::numeric_limits<std::size_t>::max();
    std::string text;

    void fail(std::size_t k, std::string why) {
        const std::lock_guard<std::mutex> hold(lock);
        if (k < at) at = k, text = std::move(why);
        stop = true;
    }
};

// Runs work on up to workers threads, the calling one among them, through
// the worker pool (its workers block the signals and hold the traps, and the
// flags they raise are raised again here); fewer when a thread cannot be had.
// The work takes its blocks from a shared counter, so any number of workers
// finish it. A worker's run-time error or failed allocation is a failure
// before any block's.
void onWorkers(std::size_t workers, FirstFailure& failure, const std::function<void()>& work) {
    sys::runOnThreads(
        std::max<std::size_t>(workers, 1),
        [&](std::size_t) {
            try {
                work();
            } catch (const IoError& e) {
                failure.fail(0, e.what_);
            } catch (const std::bad_alloc&) {
                failure.fail(0, "cannot allocate the memory to read the blocks of band 1");
            }
        },
        {.holdTraps = true});
}

// One worker's handle on the raster: GDAL's datasets are not to be shared
// between threads, so each worker opens its own, with its own GDAL messages
// and its own floating-point traps held while GDAL works.
struct BlockSource {
    const RasterBlocks& b;
    sys::HeldTraps held;
    GdalThread thread;
    GdalRaster raster;
    GDALRasterBandH band = nullptr;
    std::vector<unsigned char> bytes;

    explicit BlockSource(const RasterBlocks& blocks) : b(blocks), raster(blocks.path) {
        if (raster.get() != nullptr) band = GDALGetRasterBand(raster.get(), 1);
        if (band == nullptr) refuse(b, "cannot open the GeoTIFF again to read its blocks" + thread.because());
        const std::size_t size = b.blockCols * b.blockRows * b.element.size;
        try {
            bytes.resize(size);
        } catch (const std::bad_alloc&) {
            refuse(b, "cannot allocate a block of " + std::to_string(b.blockCols) + " x " + std::to_string(b.blockRows) +
                          " values of band 1 (" + std::to_string(size) + " bytes)");
        }
    }

    // "strip 3 of band 1", "tile 2,5 of band 1" (row, column; from 1).
    std::string blockText(std::size_t bx, std::size_t by) const {
        return b.blockCols >= b.cols ? "strip " + std::to_string(by + 1) + " of band 1"
                                     : "tile " + std::to_string(by + 1) + "," + std::to_string(bx + 1) + " of band 1";
    }

    // Where the TIFF directory says a block's bytes are: held against the
    // file's size, so that a file cut short is refused by name.
    std::string cutShort(std::size_t bx, std::size_t by) const {
        const std::string at = std::to_string(bx) + "_" + std::to_string(by);
        const char* offset = GDALGetMetadataItem(band, ("BLOCK_OFFSET_" + at).c_str(), "TIFF");
        const char* size = GDALGetMetadataItem(band, ("BLOCK_SIZE_" + at).c_str(), "TIFF");
        if (offset == nullptr || size == nullptr) return "";
        const unsigned long long o = std::strtoull(offset, nullptr, 10), s = std::strtoull(size, nullptr, 10);
        if (o <= b.fileSize && s <= b.fileSize - o) return "";
        return "the file ends before the bytes of " + blockText(bx, by) + ": it holds " + std::to_string(b.fileSize) +
               " bytes, and the block ends at byte " + std::to_string(o) + " + " + std::to_string(s) +
               " (the file is cut short)";
    }

    // Reads block (bx, by) into bytes; "" or why it cannot be read.
    std::string read(std::size_t bx, std::size_t by) {
        if (std::string why = cutShort(bx, by); !why.empty()) return why;
        thread.clear();
        if (GDALReadBlock(band, static_cast<int>(bx), static_cast<int>(by), bytes.data()) != CE_None)
            return "cannot read " + blockText(bx, by) + thread.because();
        return "";
    }
};

std::string unusableValue(const Layout& l, std::size_t row, std::size_t column) {
    const double lat = l.lat.first + static_cast<double>(row) * l.lat.step;
    const double lon = l.lon.first + static_cast<double>(column) * l.lon.step;
    return "the value of band 1 at latitude " + shortestNumber(lat) + ", longitude " + shortestNumber(lon) +
           " is infinite, or too large to unpack";
}

void allocateWhole(const RasterBlocks& b, const Layout& l, ValueType type, DataGrid& g) {
    const std::string sizeText = std::to_string(l.rows) + " x " + std::to_string(l.out) + " values";
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(l.rows) * l.out, std::uint64_t{bytesPerValue(type)}, &bytes) ||
        bytes > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()))
        refuse(b, "cannot allocate " + sizeText + ": the size overflows");
    try {
        g.values = untouchedDataValues(type, l.rows * l.out);
    } catch (const std::bad_alloc&) {
        refuse(b, "cannot allocate " + sizeText + " (" + std::to_string(bytes) + " bytes)");
    }
}

} // namespace

void readRasterWhole(const RasterBlocks& b, const Layout& l, const Unpacking& u, DataGrid& g) {
    const RowArranger arranger(l, u, g);
    allocateWhole(b, l, u.type, g);
    const std::size_t es = bytesPerValue(u.type), out = l.out, total = b.count();
    unsigned char* const base = g.values.bytes.get();
    std::atomic<std::size_t> next{0}, missing{0};
    FirstFailure failure;
    std::atomic<bool> stopped{false};
    std::mutex badLock;
    std::size_t badRow = l.rows, badColumn = 0;   // the first unusable value, by stored row and column

    onWorkers(workersFor(b, total), failure, [&] {
        BlockSource source(b);
        std::size_t here = 0;
        for (std::size_t k; !failure.stop && (k = next++) < total;) {
            if (sys::stopWanted()) {   // the caller wants the read to stop (its own thread only)
                stopped = failure.stop = true;
                break;
            }
            const std::size_t bx = k % b.across(), by = k / b.across();
            if (std::string why = source.read(bx, by); !why.empty()) {
                failure.fail(k, std::move(why));
                break;
            }
            const std::size_t x0 = bx * b.blockCols, y0 = by * b.blockRows;
            const std::size_t cols = std::min(b.blockCols, b.cols - x0), rows = std::min(b.blockRows, b.rows - y0);
            // The block's part of each row lies in one run of the grid's
            // row, from its west end.
            const std::size_t west = l.eastToWest ? l.n - (x0 + cols) : x0;
            for (std::size_t q = 0; q < rows; ++q) {
                const std::size_t row = y0 + q, gridRow = l.storedRow(row);
                unsigned char* const run = base + (gridRow * out + west) * es;
                for (std::size_t c = 0; c < cols; ++c) {
                    const std::size_t at = l.eastToWest ? cols - 1 - c : c;
                    netcdf::toGridValue(source.bytes.data(), q * b.blockCols + c, b.element, u.type, run + at * es);
                }
                const std::size_t bad = arranger.check(run, cols, here);
                if (bad != noBadValue) {
                    const std::size_t column = x0 + (l.eastToWest ? cols - 1 - bad : bad);
                    const std::lock_guard<std::mutex> hold(badLock);
                    if (row < badRow || (row == badRow && column < badColumn)) badRow = row, badColumn = column;
                }
            }
        }
        missing += here;
    });
    if (stopped) throw sys::StopRequested{};
    if (failure.stop) refuse(b, failure.text);
    if (badRow < l.rows) refuse(b, unusableValue(l, badRow, badColumn));
    // The repeated seam column, and its missing values.
    if (out != l.n)
        for (std::size_t i = 0; i < l.rows; ++i) std::memcpy(base + (i * out + l.n) * es, base + i * out * es, es);
    g.missingCount = missing + arranger.seamMissing();
}

void readRasterInPart(const RasterBlocks& b, const Layout& l, const Unpacking& u, std::vector<std::uint64_t> wanted,
                      DataGrid& g) {
    const RowArranger arranger(l, u, g);
    const std::size_t es = bytesPerValue(u.type);

    // A wanted value: where it stands in the file, its block, its place among
    // the values held.
    struct Want {
        std::size_t block, row, column, at;
    };
    std::vector<Want> wants;
    try {
        wants.reserve(wanted.size());
        g.values = zeroedDataValues(u.type, wanted.size());
    } catch (const std::bad_alloc&) {
        refuse(b, "cannot allocate the " + std::to_string(wanted.size()) + " values of band 1 the samples take");
    }
    for (std::size_t p = 0; p < wanted.size(); ++p) {
        const auto gridRow = static_cast<std::size_t>(wanted[p] / l.out);
        const auto gridColumn = static_cast<std::size_t>(wanted[p] % l.out);
        Want w{0, l.storedRow(gridRow), l.storedColumn(gridColumn), p};
        w.block = w.row / b.blockRows * b.across() + w.column / b.blockCols;
        wants.push_back(w);
    }
    std::sort(wants.begin(), wants.end(), [](const Want& x, const Want& y) {
        return x.block != y.block ? x.block < y.block : x.row != y.row ? x.row < y.row : x.column < y.column;
    });
    // Where each block's wants begin.
    std::vector<std::size_t> first;
    for (std::size_t a = 0; a < wants.size(); ++a)
        if (a == 0 || wants[a].block != wants[a - 1].block) first.push_back(a);
    const std::size_t blocks = first.size();
    first.push_back(wants.size());

    unsigned char* const held = g.values.bytes.get();
    std::atomic<std::size_t> next{0}, missing{0};
    FirstFailure failure;
    std::atomic<bool> stopped{false};
    std::mutex badLock;
    std::size_t badWant = wants.size();   // the first unusable value, in the order of the wants

    onWorkers(workersFor(b, blocks), failure, [&] {
        BlockSource source(b);
        std::vector<unsigned char> picked;
        std::size_t here = 0;
        for (std::size_t k; !failure.stop && (k = next++) < blocks;) {
            if (sys::stopWanted()) {   // the caller wants the read to stop (its own thread only)
                stopped = failure.stop = true;
                break;
            }
            const std::size_t a = first[k], m = first[k + 1] - a;
            const std::size_t bx = wants[a].block % b.across(), by = wants[a].block / b.across();
            if (std::string why = source.read(bx, by); !why.empty()) {
                failure.fail(k, std::move(why));
                break;
            }
            const std::size_t x0 = bx * b.blockCols, y0 = by * b.blockRows;
            picked.resize(m * es);
            for (std::size_t q = 0; q < m; ++q) {
                const Want& w = wants[a + q];
                netcdf::toGridValue(source.bytes.data(), (w.row - y0) * b.blockCols + (w.column - x0), b.element,
                                    u.type, picked.data() + q * es);
            }
            const std::size_t bad = arranger.check(picked.data(), m, here);
            if (bad != noBadValue) {
                const std::lock_guard<std::mutex> hold(badLock);
                badWant = std::min(badWant, a + bad);
                continue;
            }
            for (std::size_t q = 0; q < m; ++q) std::memcpy(held + wants[a + q].at * es, picked.data() + q * es, es);
        }
        missing += here;
    });
    if (stopped) throw sys::StopRequested{};
    if (failure.stop) refuse(b, failure.text);
    if (badWant < wants.size()) refuse(b, unusableValue(l, wants[badWant].row, wants[badWant].column));

    g.inPart = true;
    g.held = std::move(wanted);
    g.missingCount = missing;
    g.partRead.blocksRead = blocks;
    g.partRead.blocks = b.count();
    g.partRead.blockName = b.blockName();
}

} // namespace lf::raster
