#include "datasets/text_pieces.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "datasets/mapped_text.h"
#include "datasets/text_read_threads.h"
#include "sys/worker_pool.h"
#include "sys/stop_request.h"

namespace lf {
namespace {

std::atomic<std::size_t> threadSetting{0};

} // namespace

void setBulkReadThreads(std::size_t n) { threadSetting.store(n); }

std::size_t bulkReadThreads() {
    const std::size_t n = threadSetting.load();
    return n > 0 ? n : sys::usableProcessors();
}

namespace text {
namespace {


// One piece: what its thread read, and where its values go once placed.
struct Piece {
    Scratch space;
    SimpleRun run{};
    bool exact = false;    // every value is exact in float (for values of the sink's own)
    bool parsed = false;
    std::size_t offset = 0;   // values before the piece (placed)
    long lines = 0;           // line ends before the piece (placed)
    std::size_t take = 0;     // values of the piece that the read takes
    bool toFloats = false;
    ValueSummary summary;     // of the values stored, when the sink gathers one
};

// The pieces of one parallel part, shared by its threads: which piece is read
// next, which are placed, and the scratch space handed on. Everything but the
// constants is guarded by m.
struct PieceReader {
    const char* const p;
    const char* const e;
    Sink& sink;
    const std::size_t k, max;   // the values go to the sink from k on, at most max of them
    const bool mapped;
    const std::size_t size, pieces, workers, window;
    // The room of a piece a little longer than most.
    static constexpr std::size_t usualRoom = (pieceBytes + (std::size_t{1} << 14)) / 2 + 1;

    std::mutex m;
    std::condition_variable moved;   // head moved on, or the read is done
    std::vector<Piece> slot;
    std::vector<Scratch> spare;      // scratch of pieces placed and stored, for later pieces
    std::size_t next = 0, head = 0;  // next piece to read; first piece not yet placed
    std::size_t placed = 0;          // values of the pieces placed
    long placedLines = 0;
    unsigned char placedLast = NoItem;
    bool done = false, noMemory = false, stopped = false;
    std::size_t last = std::size_t(-1);   // the piece in which the read ends or stops
    // The text of the pieces before head has been read: a mapped file's pages
    // are dropped up to there every dropEvery pieces.
    static constexpr std::size_t dropEvery = 16;
    std::size_t droppedHead = 0;
    const char* droppedTo;

    PieceReader(const char* text, const char* end, Sink& s, std::size_t from, std::size_t most,
                std::size_t threads, bool isMapped)
        : p(text), e(end), sink(s), k(from), max(most), mapped(isMapped), size(static_cast<std::size_t>(e - p)),
          pieces((size + pieceBytes - 1) / pieceBytes), workers(std::min(threads, pieces)),
          window(windowPerThread * workers), slot(pieces), droppedTo(p) {
        spare.reserve(window + workers);
        if (sink.summary != nullptr)
            for (Piece& c : slot) c.summary = ValueSummary(sink.summary->cuts);
    }

    const char* bound(std::size_t i) const {
        return i * pieceBytes >= size ? e : lineStartFrom(p, e, p + i * pieceBytes);
    }

    // Places the pieces from head on that are read, into mine; the caller
    // stores them, and drops the text [dropA, dropB) when dropA is set. Under m.
    void place(std::vector<std::size_t>& mine, const char*& dropA, const char*& dropB) {
        while (!done && head < pieces && slot[head].parsed) {
            Piece& c = slot[head];
            const std::size_t left = max - placed;
            c.offset = placed;
            c.lines = placedLines;
            c.take = std::min(c.run.count, left);
            const bool ends = c.run.count >= left || c.run.stop != bound(head + 1);
            try {
                const bool exact = ends ? sink.own() && allExactInFloat(c.space.v.get(), c.take) : c.exact;
                c.toFloats = sink.intoFloats(k + placed, exact);
            } catch (const std::bad_alloc&) {
                noMemory = done = true;
                break;
            }
            mine.push_back(head);
            if (ends) {
                last = head;
                done = true;
            } else {
                placed += c.run.count;
                placedLines += c.run.lines;
                if (c.run.last != NoItem) placedLast = c.run.last;
            }
            ++head;
        }
        if (mapped && head >= droppedHead + dropEvery) {
            dropA = droppedTo;
            dropB = droppedTo = bound(head);
            droppedHead = head;
        }
        moved.notify_all();
    }

    // Reads piece i into its scratch space, without the lock; false when the
    // space cannot be had.
    bool read(Piece& c, std::size_t i) {
        const char* a = bound(i);
        const char* b = bound(i + 1);
        try {
            // A value and a separator at least; room for a piece a little
            // longer than most, so that the space serves the pieces after it.
            double* v = c.space.room(std::max(static_cast<std::size_t>(b - a) / 2 + 1, usualRoom));
            c.run = simpleRun(a, b, v, std::size_t(-1));
            c.exact = sink.own() && allExactInFloat(v, c.run.count);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // One thread's work: the next piece in turn, read, then whatever it can
    // place stored, until the read is done. Every allocation it needs is made
    // before it starts (mine is reserved), but for its scratch space: an
    // exception must not leave a thread.
    void work(std::vector<std::size_t>& mine) {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            moved.wait(lock, [&] { return done || next >= pieces || next < head + window; });
            if (done || next >= pieces) return;
            const std::size_t i = next++;
            Piece& c = slot[i];
            if (!spare.empty()) {
                c.space = std::move(spare.back());
                spare.pop_back();
            }
            lock.unlock();
            const bool ok = read(c, i);
            // The caller may want the read to stop (asked on its own thread only).
            const bool stop = sys::stopWanted();
            lock.lock();
            if (!ok || stop) {
                (stop ? stopped : noMemory) = done = true;
                moved.notify_all();
                return;
            }
            c.parsed = true;
            mine.clear();
            const char* dropA = nullptr;
            const char* dropB = nullptr;
            place(mine, dropA, dropB);
            lock.unlock();
            if (dropA != nullptr) MappedText::dropPages(p, dropA, dropB);
            for (const std::size_t j : mine) {
                Piece& d = slot[j];
                sink.store(k + d.offset, d.space.v.get(), d.take, d.toFloats,
                           sink.summary != nullptr ? &d.summary : nullptr);
            }
            lock.lock();
            for (const std::size_t j : mine) {
                if (j == last) continue;
                if (slot[j].space.size == usualRoom) spare.push_back(std::move(slot[j].space));
                slot[j].space = Scratch{};
            }
        }
    }

    // What the pieces read, once every thread is done.
    SimpleRun result() const {
        if (last == std::size_t(-1)) return {e, placed, placedLines, placedLast};
        const Piece& c = slot[last];
        const std::size_t left = max - c.offset;
        if (c.run.count < left)
            return {c.run.stop, c.offset + c.run.count, c.lines + c.run.lines,
                    c.run.last != NoItem ? c.run.last : placedLast};
        // The read ends in this piece: find where its last value ends.
        Scratch again;
        const SimpleRun end = simpleRun(bound(last), bound(last + 1), again.room(left), left);
        return {end.stop, max, c.lines + end.lines, ValueItem};
    }
};

} // namespace

SimpleRun parallelRun(const char* p, const char* e, Sink& sink, std::size_t k, std::size_t max,
                      std::size_t threads, bool mapped) {
    PieceReader r(p, e, sink, k, max, threads, mapped);
    std::vector<std::vector<std::size_t>> placedBy(r.workers);
    for (auto& mine : placedBy) mine.reserve(r.window + r.workers);
    // Fewer threads read the pieces when the system gives fewer; the traps are
    // held in all of them (a flag that the caller's mode traps is raised again
    // on this thread at the end).
    sys::runOnThreads(r.workers, [&](std::size_t t) { r.work(placedBy[t]); }, {.holdTraps = true});
    if (r.stopped) throw sys::StopRequested{};
    if (r.noMemory) throw std::bad_alloc();
    // The summaries of the pieces stored, in their order.
    if (sink.summary != nullptr)
        for (std::size_t i = 0; i < r.head; ++i) sink.summary->merge(r.slot[i].summary);
    return r.result();
}
} // namespace text
} // namespace lf
