// decodeChunks: one fetching thread (the caller's, which makes every HDF5
// call) feeds a bounded queue of stored chunks to worker threads that decode
// them and hand the values to the sink.
#include "datasets/chunk_pipeline.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>

#include "common/quoted_text.h"
#include "datasets/chunked_variable.h"
#include "datasets/hdf5_calls.h"
#include "datasets/stored_chunk_decoder.h"
#include "sys/worker_pool.h"
#include "sys/stop_request.h"

namespace lf {
namespace {

// A fetched chunk: its stored bytes and filter mask, or (read through the
// library) its values.
struct Fetched {
    ChunkCoord chunk;
    std::vector<std::byte> bytes;
    bool values = false;
    std::uint32_t mask = 0;
};

// The queue between the fetching thread and the workers, holding at most
// capacity chunks, and the spare buffers they go back to once decoded. After
// stop() nothing waits any more and nothing more is handed out.
class ChunkQueue {
public:
    ChunkQueue(std::size_t capacity, std::size_t lowWater) : capacity_(capacity), lowWater_(lowWater) {}

    bool push(Fetched&& f) {
        std::unique_lock lock(m_);
        notFull_.wait(lock, [&] { return stopped_ || queue_.size() < capacity_; });
        if (stopped_) return false;
        queue_.push_back(std::move(f));
        notEmpty_.notify_one();
        return true;
    }
    bool pop(Fetched& f) {
        std::unique_lock lock(m_);
        notEmpty_.wait(lock, [&] { return stopped_ || closed_ || alone_ || !queue_.empty(); });
        if (stopped_ || queue_.empty()) return false;
        f = std::move(queue_.front());
        queue_.pop_front();
        if (queue_.size() <= lowWater_) notFull_.notify_one();
        return true;
    }
    // The fetcher decodes what it fetches itself: pop waits for nothing.
    void workAlone() {
        std::lock_guard lock(m_);
        alone_ = true;
    }
    void close() {
        std::lock_guard lock(m_);
        closed_ = true;
        notEmpty_.notify_all();
    }
    // Records the first failure and stops everyone.
    void fail(std::exception_ptr e) {
        std::lock_guard lock(m_);
        if (!error_) error_ = e;
        stopped_ = true;
        notEmpty_.notify_all();
        notFull_.notify_all();
    }
    bool stopped() {
        std::lock_guard lock(m_);
        return stopped_;
    }
    std::exception_ptr error() {
        std::lock_guard lock(m_);
        return error_;
    }
    // A buffer of n bytes, from the spares when there is one.
    std::vector<std::byte> take(std::size_t n) {
        std::vector<std::byte> b;
        {
            std::lock_guard lock(m_);
            if (!spare_.empty()) {
                b = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        b.resize(n);
        return b;
    }
    void give(std::vector<std::byte>&& b) {
        std::lock_guard lock(m_);
        spare_.push_back(std::move(b));
    }

private:
    std::mutex m_;
    std::condition_variable notEmpty_, notFull_;
    std::deque<Fetched> queue_;
    std::vector<std::vector<std::byte>> spare_;
    std::size_t capacity_, lowWater_;
    bool closed_ = false, stopped_ = false, alone_ = false;
    std::exception_ptr error_;
};

hid_t nativeType(ElementType t) {
    const bool s = t.kind == ElementKind::Signed;
    switch (t.size) {
    case 1: return s ? H5T_NATIVE_SCHAR : H5T_NATIVE_UCHAR;
    case 2: return s ? H5T_NATIVE_SHORT : H5T_NATIVE_USHORT;
    case 4: return t.kind == ElementKind::Float ? H5T_NATIVE_FLOAT : s ? H5T_NATIVE_INT : H5T_NATIVE_UINT;
    default: return t.kind == ElementKind::Float ? H5T_NATIVE_DOUBLE : s ? H5T_NATIVE_LLONG : H5T_NATIVE_ULLONG;
    }
}

// The fetching side: the open file and dataset, on the caller's thread.
class ChunkFetcher {
public:
    explicit ChunkFetcher(const ChunkedVariable& v)
        : v_(v), file_(H5Fopen(v.path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose),
          dataset_(file_.valid() ? H5Dopen2(file_.get(), v.dataset.c_str(), H5P_DEFAULT) : -1, H5Dclose),
          space_(dataset_.valid() ? H5Dget_space(dataset_.get()) : -1, H5Sclose) {
        if (!space_.valid()) throw ChunkReadError("variable " + quote(v.variable) + ": the HDF5 library cannot open it");
        hsize_t dims[2] = {};
        if (H5Sget_simple_extent_ndims(space_.get()) != 2 || H5Sget_simple_extent_dims(space_.get(), dims, nullptr) != 2 ||
            dims[0] != v.rows || dims[1] != v.cols)
            throw ChunkReadError("variable " + quote(v.variable) + ": its dimensions changed while it was read");
        struct stat st {};
        if (::stat(v.path.c_str(), &st) != 0)
            throw ChunkReadError("variable " + quote(v.variable) + ": the file cannot be examined");
        fileSize_ = static_cast<unsigned long long>(st.st_size);
    }

    // The chunk's stored bytes and filter mask, when it can be decoded here
    // (the decoder leaves out the filters the mask skips, and refuses a skip
    // that is damage); otherwise (never written, filters not decoded here,
    // an edge chunk stored unfiltered) its values read through the library.
    Fetched fetch(ChunkCoord c, ChunkQueue& q) {
        const ChunkExtent e = chunkExtent(v_, c);
        const hsize_t offset[2] = {e.firstRow, e.firstCol};
        const bool edge = e.rows < v_.chunkRows || e.cols < v_.chunkCols;
        if (v_.decodable && !(edge && v_.edgesUnfiltered)) {
            hsize_t stored = 0;
            if (H5Dget_chunk_storage_size(dataset_.get(), offset, &stored) >= 0 && stored > 0) {
                if (stored > fileSize_)
                    chunkFails(v_, c, "a stored size of " + std::to_string(stored) + " bytes, beyond the file's " +
                                          std::to_string(fileSize_));
                checkChunkFits(v_, c);
                Fetched f{c, {}, false};
                try {
                    f.bytes = q.take(stored);
                } catch (const std::bad_alloc&) {
                    chunkFails(v_, c, "cannot allocate its " + std::to_string(stored) + " stored bytes");
                }
                std::uint32_t mask = 0;
                if (H5Dread_chunk(dataset_.get(), H5P_DEFAULT, offset, &mask, f.bytes.data()) < 0)
                    chunkFails(v_, c, "the HDF5 library cannot read its stored bytes");
                f.mask = mask;
                return f;
            }
        } else if (v_.requiredFilters != 0 && !(edge && v_.edgesUnfiltered)) {
            // The library would take the mask at its word and hand over bytes
            // a required filter never undid.
            unsigned mask = 0;
            haddr_t addr = HADDR_UNDEF;
            hsize_t stored = 0;
            if (H5Dget_chunk_info_by_coord(dataset_.get(), offset, &mask, &addr, &stored) >= 0 && addr != HADDR_UNDEF) {
                const std::string skipped = requiredFilterSkipped(v_, mask);
                if (!skipped.empty()) chunkFails(v_, c, skipped);
            }
        }
        checkChunkFits(v_, c);
        Fetched f{c, q.take(v_.chunkBytes()), true};
        const hsize_t memDims[2] = {v_.chunkRows, v_.chunkCols};
        const hsize_t start[2] = {0, 0}, count[2] = {e.rows, e.cols};
        const H5Id mem(H5Screate_simple(2, memDims, nullptr), H5Sclose);
        if (!mem.valid() || H5Sselect_hyperslab(mem.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) < 0 ||
            H5Sselect_hyperslab(space_.get(), H5S_SELECT_SET, offset, nullptr, count, nullptr) < 0 ||
            H5Dread(dataset_.get(), nativeType(v_.type), mem.get(), space_.get(), H5P_DEFAULT, f.bytes.data()) < 0)
            chunkFails(v_, c, "the HDF5 library cannot read it");
        return f;
    }

private:
    const ChunkedVariable& v_;
    H5Id file_, dataset_, space_;
    unsigned long long fileSize_ = 0;
};

} // namespace

ChunkReadCounts decodeChunks(const ChunkedVariable& v, std::span<const ChunkCoord> wanted, unsigned threads,
                             const ChunkSink& sink) {
    for (const ChunkCoord& c : wanted)
        if (c.row >= v.chunkGridRows() || c.col >= v.chunkGridCols())
            throw std::invalid_argument("chunk " + std::to_string(c.row) + "," + std::to_string(c.col) +
                                        " lies outside the chunk grid of variable " + quote(v.variable));
    ChunkReadCounts counts;
    if (wanted.empty()) return counts;
    if (threads == 0) threads = static_cast<unsigned>(sys::usableProcessors());
    // Without deflate, decoding a chunk (a copy, an unshuffle, a checksum) costs
    // less than fetching it and handing it over: one worker keeps up with the
    // fetcher, and more would only wait on it.
    const bool inflates = std::find(v.filters.begin(), v.filters.end(), ChunkFilter::Deflate) != v.filters.end();
    const std::size_t workers =
        std::min<std::size_t>(v.decodable && !inflates ? 1 : decodingWorkers(v, threads), wanted.size());

    // Twice as many chunks waiting as there are workers, the fetcher woken
    // again when half of them are taken: it refills in bursts instead of
    // sleeping and waking at every chunk, which a busy machine delays.
    ChunkQueue queue(2 * workers, workers);
    std::mutex countMutex;
    auto work = [&] {
        try {
            StoredChunkDecoder decoder(v);
            ChunkReadCounts mine;
            Fetched f;
            while (queue.pop(f)) {
                const std::byte* values = f.values ? f.bytes.data() : decoder.decode(f.chunk, f.bytes, f.mask);
                const ChunkExtent e = chunkExtent(v, f.chunk);
                sink(DecodedChunk{f.chunk, e.firstRow, e.firstCol, e.rows, e.cols, v.chunkCols, values, f.values});
                ++(f.values ? mine.throughLibrary : mine.decoded);
                queue.give(std::move(f.bytes));
            }
            std::lock_guard lock(countMutex);
            counts.decoded += mine.decoded;
            counts.throughLibrary += mine.throughLibrary;
        } catch (...) {
            queue.fail(std::current_exception());
        }
    };
    // The workers compute in the caller's floating-point mode, not in the
    // held one of the HDF5 calls, with the traps held: a flag they raise that
    // the caller's mode traps is raised again on this thread at the end.
    sys::WorkerPool pool({.holdTraps = true});
    try {
        // With no worker to be had, this thread decodes each chunk it fetches.
        const bool alone = pool.start(workers, [&](std::size_t) { work(); }) == 0;
        if (alone) queue.workAlone();
        Hdf5Calls calls;
        ChunkFetcher fetcher(v);
        for (const ChunkCoord& c : wanted) {
            sys::stopPoint();   // the caller may want the read to stop
            if (queue.stopped() || !queue.push(fetcher.fetch(c, queue))) break;
            if (alone) pool.runHere(work);
        }
    } catch (...) {
        queue.fail(std::current_exception());
    }
    queue.close();
    pool.join();
    if (std::exception_ptr e = queue.error()) std::rethrow_exception(e);
    pool.finish();
    return counts;
}

ChunkReadCounts decodeWholeVariable(const ChunkedVariable& v, unsigned threads, std::span<std::byte> out) {
    const std::size_t size = v.type.size;
    if (out.size() != v.rows * v.cols * size)
        throw std::invalid_argument("the values of variable " + quote(v.variable) + " need " +
                                    std::to_string(v.rows * v.cols * size) + " bytes");
    const std::vector<ChunkCoord> all = allChunks(v);
    return decodeChunks(v, all, threads, [&](const DecodedChunk& d) {
        const auto* src = static_cast<const std::byte*>(d.values);
        for (std::size_t r = 0; r < d.rows; ++r)
            std::memcpy(out.data() + ((d.firstRow + r) * v.cols + d.firstCol) * size, src + r * d.rowStride * size,
                        d.cols * size);
    });
}

} // namespace lf
