#include "datasets/text_bulk_read.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <atomic>
#include <vector>

#include "common/free_format.h"
#include "common/run_errors.h"
#include "datasets/mapped_text.h"
#include "datasets/text_numbers.h"
#include "datasets/text_pieces.h"
#include "datasets/text_read_threads.h"
#include "datasets/text_sink.h"
#include "sys/held_traps.h"
#include "sys/worker_pool.h"
#include "sys/stop_request.h"

namespace lf {
namespace {

using namespace text;

// The reader's position in the text. The unread text is [p, e), of which
// [p, linesEnd) is made of complete lines. In the unit's block buffer, start
// is where the unit's unread text begins (all before p that the unit has not
// been told is read), which moves when the unit is refilled; in a mapped
// file, [start, e) is the rest of the file from where the read began.
struct Cursor {
    InputUnit& u;
    const MappedText& map;
    const char* start;
    const char* p;
    const char* e;
    const char* linesEnd;
    long lines = 0;   // line ends passed

    Cursor(InputUnit& unit, const MappedText& m) : u(unit), map(m) {
        const std::string_view text =
            m.open() ? std::string_view(m.data() + m.textOffset(), m.length() - m.textOffset()) : unreadText(unit);
        start = p = text.data();
        e = text.data() + text.size();
        findLinesEnd();
    }

    bool mapped() const { return map.open(); }

    void findLinesEnd() {
        const void* nl = e > p ? ::memrchr(p, '\n', static_cast<std::size_t>(e - p)) : nullptr;
        linesEnd = nl ? static_cast<const char*>(nl) + 1 : p;
    }

    // Reads more text, keeping everything from keep on (keep lies in
    // [start, e]); keep, p and e are moved with the text. False when the
    // file has nothing more (a mapped file is there whole).
    bool more(const char*& keep) {
        if (mapped()) return false;
        const std::size_t pOff = static_cast<std::size_t>(p - keep);
        markRead(u, static_cast<std::size_t>(keep - start));
        const bool got = refill(u);
        const std::string_view text = unreadText(u);
        start = keep = text.data();
        p = keep + pOff;
        e = text.data() + text.size();
        findLinesEnd();
        return got;
    }

    // Leaves the unit at p: in a mapped file, the file is read on from there.
    void store() {
        if (!mapped()) {
            markRead(u, static_cast<std::size_t>(p - start));
            return;
        }
        readOnFrom(u, map.fileOffset() + static_cast<std::uint64_t>(p - map.data()));
    }
};

// What to do with one token of the slow path: a number in any form that
// parseReal reads, or a repeat count r*value or r*. Values go to the sink from k on.
enum class TokenOutcome { Stored, Bad };

// parseReal with the floating-point traps held: a value too large for a
// double is a token that is not a number, never a trapped overflow, however
// the conversion finds that out.
bool parseRealHeld(std::string_view tok, double& v) {
    return sys::withTrapsHeld([&] { return parseReal(tok, v); });
}

TokenOutcome takeToken(std::string_view tok, Sink& out, std::size_t& k, std::size_t n) {
    const std::size_t star = tok.find('*');
    if (star == std::string_view::npos) {
        double v;
        if (!parseRealHeld(tok, v)) return TokenOutcome::Bad;
        out.put(k++, v);
        return TokenOutcome::Stored;
    }
    // The count is an unsigned whole number of at least 1 that fits an int.
    const std::string_view digits = tok.substr(0, star);
    int r = 0;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        !parseInt(digits, r) || r < 1)
        return TokenOutcome::Bad;
    const std::size_t take = std::min(static_cast<std::size_t>(r), n - k);
    const std::string_view rest = tok.substr(star + 1);
    if (rest.empty()) {   // r null values: those targets keep what they hold
        out.leave(k, take);
        k += take;
        return TokenOutcome::Stored;
    }
    double v;
    if (!parseRealHeld(rest, v)) return TokenOutcome::Bad;
    out.fill(k, take, v);
    k += take;
    return TokenOutcome::Stored;
}

// simpleRun on one thread into the sink, through scratch space when the
// values are the sink's own.
SimpleRun sequentialRun(const char* p, const char* e, Sink& sink, std::size_t k, std::size_t max,
                        Scratch& scratch) {
    if (!sink.own()) return simpleRun(p, e, sink.out + k, max);
    constexpr std::size_t chunk = std::size_t{1} << 16;
    SimpleRun all{p, 0, 0};
    double* v = scratch.room(chunk);
    for (;;) {
        const SimpleRun run = simpleRun(all.stop, e, v, std::min(chunk, max - all.count));
        sink.put(k + all.count, v, run.count);
        all = {run.stop, all.count + run.count, all.lines + run.lines, run.last != NoItem ? run.last : all.last};
        if (run.count < chunk || all.count == max) return all;
    }
}

// Skips the rest of the line at c.p, line end included.
void skipRestOfLine(Cursor& c) {
    for (;;) {
        const void* nl = c.e > c.p ? std::memchr(c.p, '\n', static_cast<std::size_t>(c.e - c.p)) : nullptr;
        if (nl != nullptr) {
            c.p = static_cast<const char*>(nl) + 1;
            ++c.lines;
            return;
        }
        c.p = c.e;
        const char* keep = c.p;
        if (!c.more(keep)) {
            ++c.lines;   // the last line of the file, without a line end
            return;
        }
    }
}

// One read of n values into the sink from the cursor on: its steps, and
// where it stands between them.
struct BulkRead {
    Cursor& c;
    Sink& out;
    const std::size_t n;
    const std::size_t threads;
    const bool parallel;       // complete lines may be read in pieces on every thread
    Scratch scratch;
    std::size_t k = 0;         // values read
    bool afterValue = false;   // a value was taken and no comma has followed it yet
    bool probation = false;    // the last parallel part was stopped by an item
    std::string token;         // the token that is not a number, at BadToken

    enum Step { Going, AllRead, EndOfFile, BadToken };

    BulkRead(Cursor& cursor, Sink& sink, std::size_t count, std::size_t threadCount, bool inPieces)
        : c(cursor), out(sink), n(count), threads(threadCount), parallel(inPieces) {}

    // The complete lines ahead, as long as they hold only simple items.
    Step simpleLines() {
        const std::size_t bytes = static_cast<std::size_t>(c.linesEnd - c.p);
        SimpleRun run;
        if (parallel && !probation && bytes >= 2 * pieceBytes) {
            run = parallelRun(c.p, c.linesEnd, out, k, n - k, threads, c.mapped());
            probation = run.stop != c.linesEnd && k + run.count < n;
        } else {
            const char* end = c.linesEnd;
            if (probation) end = lineStartFrom(c.p, c.linesEnd, c.p + std::min(bytes, probationBytes));
            run = sequentialRun(c.p, end, out, k, n - k, scratch);
            if (run.stop == end) probation = false;
        }
        c.p = run.stop;
        c.lines += run.lines;
        k += run.count;
        if (run.last != NoItem) afterValue = run.last == ValueItem;
        return k == n ? AllRead : Going;
    }

    // One item of any kind, after the blanks and line ends before it; at the
    // end of the block the text is read on first.
    Step oneItem() {
        while (c.p < c.e) {
            const unsigned char cl = classOf(*c.p);
            if (cl == Blank) {
                ++c.p;
            } else if (cl == LineEnd) {
                ++c.p;
                ++c.lines;
            } else {
                break;
            }
        }
        if (c.p == c.e) {
            const char* keep = c.p;
            // An end of file before the last value: the values read stay
            // where they are, the unit stands at the end.
            return c.more(keep) ? Going : EndOfFile;
        }
        switch (classOf(*c.p)) {
        case Comma:
            // A comma ends the value before it, or, with no value since the
            // last comma, stands for a null value.
            ++c.p;
            if (afterValue) {
                afterValue = false;
                return Going;
            }
            out.leave(k, 1);
            return ++k == n ? AllRead : Going;
        case Slash:
            // The read ends here; the later targets keep their values.
            ++c.p;
            out.leave(k, n - k);
            k = n;
            return AllRead;
        default:
            break;
        }
        double v;
        if (const char* q = plainNumber(c.p, c.e, v)) {
            out.put(k++, v);
            c.p = q;
            afterValue = true;
            return k == n ? AllRead : Going;
        }
        return anyToken();
    }

    // Anything else: find the whole token, reading on when it runs to the
    // end of the block, and read it as parseReal would.
    Step anyToken() {
        const char* t = c.p;
        for (;;) {
            while (c.p < c.e && classOf(*c.p) == Token) ++c.p;
            if (c.p < c.e || !c.more(t)) break;
        }
        const std::string_view tok(t, static_cast<std::size_t>(c.p - t));
        if (takeToken(tok, out, k, n) == TokenOutcome::Bad) {
            token.assign(tok);
            c.p = t;
            return BadToken;
        }
        afterValue = true;
        return k == n ? AllRead : Going;
    }
};

// The read of n values into the sink. Throws std::bad_alloc when the sink's
// values or the scratch space cannot be had.
BulkReadResult readInto(InputUnit& u, Sink& out, std::size_t n) {
    BulkReadResult result;
    if (n == 0) return result;
    // The read moves on from line to line without handing lines out, so there
    // is no line to step back to afterwards; refill then keeps only the unread text.
    forgetLastLine(u);
    const std::size_t threads = bulkReadThreads();
    // Large reads of a regular file read it mapped; others read blocks of
    // the unit, large enough for a piece on every thread.
    const bool parallel = threads > 1 && n >= pieceBytes / 4;
    MappedText map;
    if (n >= pieceBytes / 4) map.map(u);
    const std::size_t block = std::max<std::size_t>(std::size_t{8} << 20, 2 * threads * pieceBytes);
    if (parallel && !map.open()) readInBlocksOf(u, block);
    Cursor c(u, map);
    BulkRead r(c, out, n, threads, parallel);

    BulkRead::Step step = BulkRead::Going;
    try {
        while (step == BulkRead::Going) {
            sys::stopPoint();   // the caller may want the read to stop
            if (c.p < c.linesEnd && r.simpleLines() == BulkRead::AllRead) break;
            step = r.oneItem();
        }
    } catch (const std::bad_alloc&) {
        // The rest of a file cut short under its mapping reads as zeros: one
        // token of them, which may not fit in memory when it is quoted.
        if (!map.changed()) throw;
        result.status = BulkReadResult::Changed;
        return result;
    }
    // Whatever follows the last value on its line is not read.
    if (step == BulkRead::Going || step == BulkRead::AllRead) skipRestOfLine(c);
    c.store();
    u.lineNumber += c.lines;
    // A file that changed under its mapping gave the read whatever it did:
    // that outcome is not the file's.
    result.status = map.changed()                 ? BulkReadResult::Changed
                    : step == BulkRead::EndOfFile ? BulkReadResult::EndOfFile
                    : step == BulkRead::BadToken ? BulkReadResult::BadToken
                                                 : BulkReadResult::Ok;
    result.read = r.k;
    result.token = std::move(r.token);
    return result;
}

} // namespace

BulkReadResult readFreeReals(InputUnit& u, double* out, std::size_t n) {
    Sink sink;
    sink.out = out;
    sink.n = n;
    return readInto(u, sink, n);
}

BulkReadResult readFreeRealsHeld(InputUnit& u, std::size_t n, DataValues& values, ValueSummary* summary) {
    Sink sink;
    sink.n = n;
    sink.summary = summary;
    sink.floats = untouchedDataValues(ValueType::Float32, n);
    const BulkReadResult r = readInto(u, sink, n);
    if (sink.switchAt == std::size_t(-1)) {
        values = std::move(sink.floats);
        return r;
    }
    // Widen the floats before the first value that is not exact in float, on
    // every thread for a large read.
    const float* f = sink.floats.float32();
    double* d = sink.doubles.float64();
    const std::size_t count = sink.switchAt;
    const std::size_t parts = std::clamp<std::size_t>(count >> 22, 1, bulkReadThreads());
    auto widen = [&](std::size_t i) {
        const std::size_t a = count * i / parts, b = count * (i + 1) / parts;
        for (std::size_t j = a; j < b; ++j) d[j] = static_cast<double>(f[j]);
    };
    // Fewer threads widen the parts when the system gives fewer threads.
    std::atomic<std::size_t> next{0};
    sys::runOnThreads(parts, [&](std::size_t) {
        for (std::size_t i; (i = next.fetch_add(1)) < parts;) widen(i);
    }, {.holdTraps = true});
    sink.floats = DataValues{};
    values = std::move(sink.doubles);
    return r;
}

} // namespace lf
