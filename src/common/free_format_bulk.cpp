#include "common/free_format_bulk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string_view>
#include <sys/mman.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

#include "common/free_format.h"
#include "common/free_format_bulk_threads.h"
#include "common/run_errors.h"
#include "sys/float_bits.h"
#include "sys/held_traps.h"

namespace lf {
namespace {

// Character classes of the free format. Blanks are spaces, tabs and carriage
// returns (a CR before a line end is part of the line end); a token runs up
// to the next blank, line end, comma or slash.
enum CharClass : unsigned char { Token, Blank, LineEnd, Comma, Slash };

constexpr std::array<unsigned char, 256> makeClasses() {
    std::array<unsigned char, 256> c{};
    c[static_cast<unsigned char>(' ')] = Blank;
    c[static_cast<unsigned char>('\t')] = Blank;
    c[static_cast<unsigned char>('\r')] = Blank;
    c[static_cast<unsigned char>('\n')] = LineEnd;
    c[static_cast<unsigned char>(',')] = Comma;
    c[static_cast<unsigned char>('/')] = Slash;
    return c;
}
constexpr std::array<unsigned char, 256> classes = makeClasses();

inline unsigned char classOf(char c) { return classes[static_cast<unsigned char>(c)]; }

// A value that from_chars gave and that parseReal would give the same way:
// finite (from_chars also reads inf and nan texts, which are not numbers here)
// and not denormal (parseReal takes values too small for a normal double as
// 0), told from the bits.
inline bool plainValue(double v) { return sys::isNormalOrZero(v); }

constexpr std::array<double, 23> powersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool isDigit(char c) { return static_cast<unsigned>(c - '0') < 10u; }

// The short decimal numbers that make up nearly all of a dataset are read in
// place: [sign] digits [. digits] [(E|e|D|d) [sign] digits], at most 15
// digits in all and a decimal exponent within 22, followed by a separator
// inside the block. Anything else returns nullptr and goes the general way.
//
// This is Clinger's exact fast path (W. D. Clinger, "How to read floating
// point numbers accurately", PLDI 1990): the digits m, below 10^15 < 2^53,
// are an exact double; 10^|k| for |k| <= 22 is exact too (5^22 < 2^53); so
// the one multiplication or division m * 10^k or m / 10^|k| is a single
// correctly rounded operation on exact operands, and gives the double nearest
// to the decimal value: the same double that from_chars and parseReal give.
// It assumes the rounding mode is round-to-nearest. The run's floating-point
// mode (common/fp_mode) enables traps and takes denormals as zero but never
// changes the rounding mode, so round-to-nearest holds. Nothing here can
// trap or meet a denormal: the divisor is a power of ten, and a nonzero
// result lies between 1e-22 and 1e37.
inline const char* shortNumberScalar(const char* p, const char* e, double& v) {
    const bool negative = *p == '-';
    if (negative || *p == '+') ++p;
    std::uint64_t m = 0;
    int digits = 0, fraction = 0;
    while (p < e && isDigit(*p)) m = m * 10 + static_cast<unsigned>(*p++ - '0'), ++digits;
    if (p < e && *p == '.') {
        ++p;
        while (p < e && isDigit(*p)) m = m * 10 + static_cast<unsigned>(*p++ - '0'), ++digits, ++fraction;
    }
    if (digits == 0 || digits > 15) return nullptr;
    int exponent = 0;
    if (p < e && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
        ++p;
        bool minus = false;
        if (p < e && (*p == '+' || *p == '-')) minus = *p++ == '-';
        int ed = 0;
        while (p < e && isDigit(*p) && ed < 3) exponent = exponent * 10 + (*p++ - '0'), ++ed;
        if (ed == 0) return nullptr;
        if (minus) exponent = -exponent;
    }
    if (p == e || classOf(*p) == Token) return nullptr;
    const int k = exponent - fraction;
    if (k < -22 || k > 22) return nullptr;
    const double x = static_cast<double>(m);
    const double y = k < 0 ? x / powersOfTen[static_cast<std::size_t>(-k)] : x * powersOfTen[static_cast<std::size_t>(k)];
    v = negative ? -y : y;
    return p;
}

// Eight bytes at p as one word, the first byte lowest (the eight-digit tests
// below are written for a little-endian machine).
static_assert(std::endian::native == std::endian::little, "the eight-digit tests assume a little-endian word");
inline std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// How many of the bytes of w, from the first, are decimal digits (0..8). A
// byte below '0' sets its top bit in w - 0x30..., one above '9' in w + 0x46...;
// the bytes before the first non-digit are digits, so no borrow or carry
// reaches it from them. The test and the combination of the digits below are
// the eight-digits-at-once technique (SWAR: SIMD within a register) of the
// fast decimal parsers, as in D. Lemire, "Number parsing at a gigabyte per
// second", Software: Practice and Experience 51(8), 2021; here the test
// counts the digits up to the first non-digit instead of asking whether all
// eight are digits.
inline int leadingDigits(std::uint64_t w) {
    const std::uint64_t nonDigit =
        ((w + 0x4646464646464646ull) | (w - 0x3030303030303030ull)) & 0x8080808080808080ull;
    return nonDigit != 0 ? __builtin_ctzll(nonDigit) >> 3 : 8;
}

// The value of the first count (1..8) digit bytes of w: the digits are moved
// to the top of the word behind leading zeros and combined pairwise, then by
// fours, with two multiplications (8 digits: d0..d7 -> 10 d0 + d1 per pair,
// 100 a + b per four, 10^4 c + d for all).
inline std::uint64_t digitsValue(std::uint64_t w, int count) {
    w -= 0x3030303030303030ull;
    w <<= 8 * (8 - count);
    w = w * 10 + (w >> 8);
    return (((w & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
            (((w >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
}

constexpr std::array<std::uint64_t, 8> intPowersOfTen = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// The same numbers, eight digits at a time, when the block holds at least 32
// more bytes; digit runs of 8 or more, exponents and the rest go the scalar way.
// At most 7 digits before the point and 7 after it: m is below 10^14, and the
// one division by 10^fraction is Clinger's exact fast path as above.
inline const char* shortNumber(const char* p, const char* e, double& v) {
    if (e - p < 32) return shortNumberScalar(p, e, v);
    const bool negative = *p == '-';
    const char* q = p + (negative ? 1 : 0);
    std::uint64_t w = load8(q);
    const int whole = leadingDigits(w);
    if (whole == 0 || whole == 8) return shortNumberScalar(p, e, v);
    std::uint64_t m = digitsValue(w, whole);
    q += whole;
    int fraction = 0;
    if (*q == '.') {
        w = load8(q + 1);
        fraction = leadingDigits(w);
        if (fraction == 8) return shortNumberScalar(p, e, v);
        if (fraction > 0) m = m * intPowersOfTen[static_cast<std::size_t>(fraction)] + digitsValue(w, fraction);
        q += 1 + fraction;
    }
    if (classOf(*q) == Token) return shortNumberScalar(p, e, v);   // an exponent, or not a number
    const double x = static_cast<double>(m);   // at most 14 digits: exact
    const double y = fraction > 0 ? x / powersOfTen[static_cast<std::size_t>(fraction)] : x;
    v = negative ? -y : y;
    return q;
}

// A plain decimal number at p that ends inside [p, e): a short one read in
// place, or any other that from_chars reads the way parseReal would. nullptr
// for anything else (long numbers with a + sign or a D exponent, repeat
// counts, text, a number that may go on past e).
inline const char* plainNumber(const char* p, const char* e, double& v) {
    if (const char* q = shortNumber(p, e, v)) return q;
    const auto [q, ec] = std::from_chars(p, e, v);
    if (ec == std::errc() && q < e && classOf(*q) != Token && plainValue(v)) return q;
    return nullptr;
}

// The simple items of text that ends with a line end: blanks, line ends,
// plain numbers and the comma that ends a value, up to max values. Stops at
// the first other item (a comma that follows no value of the run, which may be
// a null, a slash, any other token), or after the max-th value.
enum LastItem : unsigned char { NoItem, ValueItem, CommaItem };

struct SimpleRun {
    const char* stop;
    std::size_t count;
    long lines;
    unsigned char last = NoItem;   // the last item taken: a value, a comma, or none
};

SimpleRun simpleRun(const char* p, const char* e, double* dst, std::size_t max) {
    std::size_t k = 0;
    long lines = 0;
    unsigned char last = NoItem;
    while (p < e && k < max) {
        const unsigned char cl = classOf(*p);
        if (cl == Blank) {
            ++p;
        } else if (cl == LineEnd) {
            ++p;
            ++lines;
        } else if (cl == Comma) {
            if (last != ValueItem) break;
            ++p;
            last = CommaItem;
        } else {
            double v;
            const char* q = cl == Token ? plainNumber(p, e, v) : nullptr;
            if (q == nullptr) break;
            dst[k++] = v;
            p = q;
            last = ValueItem;
        }
    }
    return {p, k, lines, last};
}

// A double that a float holds exactly: 0 of either sign, or a normal float's
// exponent and at most 24 significant bits. Told from the bits, so that no
// value (a NaN above all) can raise an exception that the run traps. The
// biased exponent of a double of a normal float's range (2^-126 .. 2^127)
// lies in 897 .. 1150, tested with one unsigned comparison (exponents below
// 897 wrap round to large numbers); the 29 low bits of the 52-bit fraction
// are the ones a float's 23-bit fraction has no room for.
inline bool exactInFloat(double v) {
    const std::uint64_t b = std::bit_cast<std::uint64_t>(v);
    const std::uint64_t exponent = (b >> 52) & 0x7FF;
    return ((b & 0x1FFFFFFFull) == 0 && exponent - 897 <= 253) || (b << 1) == 0;
}

bool allExactInFloat(const double* v, std::size_t n) {
    bool all = true;
    for (std::size_t i = 0; i < n; ++i) all &= exactInFloat(v[i]);
    return all;
}

// Where the values of a read go: straight into the caller's doubles, whose
// targets the read does not set keep their values; or into values of the
// read's own, held as float while every value is exact in float and as
// double from the first one that is not (the floats before it are widened
// when the read is done), whose targets not set are 0.
struct Sink {
    double* out = nullptr;   // the caller's doubles, or nullptr for values of its own
    std::size_t n = 0;
    DataValues floats, doubles;   // values [0, switchAt) are floats, [switchAt, n) doubles
    std::size_t switchAt = std::size_t(-1);

    bool own() const { return out == nullptr; }

    // Values from k on go to doubles. Throws std::bad_alloc.
    void widenFrom(std::size_t k) {
        doubles = untouchedDataValues(ValueType::Float64, n);
        switchAt = k;
    }
    // Where count values v at k go (true: floats); values from k on must not
    // be stored before this is known. Called in the order of k.
    bool intoFloats(std::size_t k, const double* v, std::size_t count) {
        return intoFloats(k, own() && switchAt == std::size_t(-1) && allExactInFloat(v, count));
    }
    // The same, told whether the values are exact in float.
    bool intoFloats(std::size_t k, bool exact) {
        if (own() && switchAt == std::size_t(-1)) {
            if (exact) return true;
            widenFrom(k);
        }
        return false;
    }
    void store(std::size_t k, const double* v, std::size_t count, bool toFloats) {
        if (!own()) {
            std::memcpy(out + k, v, count * sizeof(double));
        } else if (toFloats) {
            float* f = floats.float32() + k;
            for (std::size_t i = 0; i < count; ++i) f[i] = static_cast<float>(v[i]);
        } else {
            std::memcpy(doubles.float64() + k, v, count * sizeof(double));
        }
    }
    void put(std::size_t k, const double* v, std::size_t count) { store(k, v, count, intoFloats(k, v, count)); }
    void put(std::size_t k, double v) { put(k, &v, 1); }
    void fill(std::size_t k, std::size_t count, double v) {
        if (!own()) {
            std::fill(out + k, out + k + count, v);
        } else if (intoFloats(k, &v, 1)) {
            std::fill(floats.float32() + k, floats.float32() + k + count, static_cast<float>(v));
        } else {
            std::fill(doubles.float64() + k, doubles.float64() + k + count, v);
        }
    }
    // Targets the read leaves as they are: 0 in values of its own.
    void leave(std::size_t k, std::size_t count) {
        if (own()) fill(k, count, 0.0);
    }
};

// Long runs of complete lines are split into pieces of about pieceBytes,
// each starting on a new line, that are read on all the threads the machine
// offers, each piece into scratch space of its own. The pieces are placed in
// order: once the count of values of every piece before a piece is known,
// its values are stored at their place, by whichever thread finds it next in
// turn. A thread goes on to the next piece without waiting for its own to be
// placed, up to a window of pieces ahead of the first one not yet placed, so
// that a thread that the system holds back stops the others only when the
// window is full. A piece that stops at an item that is not simple ends the
// parallel part there: the pieces after it are dropped and the sequential
// reader goes on from that item. The piece in which the read reaches its last
// value is read again up to that value, so that the reader stands just after
// it. The values, the counts and any error are those of a sequential read.
constexpr std::size_t pieceBytes = std::size_t{1} << 18;
constexpr std::size_t windowPerThread = 2;
// After a parallel part that an item stopped, the sequential reader reads
// this much before the next parallel part: a text full of such items is read
// at the speed of one thread, not with the work of every thread dropped.
constexpr std::size_t probationBytes = std::size_t{4} << 20;

// The processors this process may run on (taskset and container limits included).
std::size_t availableThreads() {
    static const std::size_t t = [] {
        std::size_t cpus = std::thread::hardware_concurrency();
        cpu_set_t set;
        if (::sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<std::size_t>(CPU_COUNT(&set));
        return std::max<std::size_t>(cpus, 1);
    }();
    return t;
}

std::atomic<std::size_t> threadSetting{0};

// Scratch space for values, handed on from piece to piece.
struct Scratch {
    std::unique_ptr<double[]> v;
    std::size_t size = 0;
    Scratch() = default;
    Scratch(Scratch&& o) noexcept : v(std::move(o.v)), size(std::exchange(o.size, 0)) {}
    Scratch& operator=(Scratch&& o) noexcept {
        v = std::move(o.v);
        size = std::exchange(o.size, 0);
        return *this;
    }
    double* room(std::size_t n) {
        if (size < n) {
            v.reset(new double[n]);
            size = n;
        }
        return v.get();
    }
};

// The start of the first line that begins at x or after it, in text [p, e)
// that ends with a line end.
inline const char* lineStartFrom(const char* p, const char* e, const char* x) {
    if (x <= p) return p;
    if (x >= e) return e;
    return static_cast<const char*>(std::memchr(x - 1, '\n', static_cast<std::size_t>(e - x + 1))) + 1;
}

// Drops the pages of a mapped file before b from the process, from those of
// [a, b) back to the 64 KiB before a, which the system may have mapped again
// along with a page after them (text before from is not touched): the file
// stays in the system's cache, and the process holds only the text that its
// threads are reading. A page dropped while a thread reads it is mapped again.
void dropPages(const char* from, const char* a, const char* b) {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const char* start = a - std::min<std::ptrdiff_t>(a - from, std::ptrdiff_t{1} << 16);
    const auto first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
    const auto last = reinterpret_cast<std::uintptr_t>(b) / page * page;
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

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
    bool done = false, noMemory = false;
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
            lock.lock();
            if (!ok) {
                noMemory = done = true;
                moved.notify_all();
                return;
            }
            c.parsed = true;
            mine.clear();
            const char* dropA = nullptr;
            const char* dropB = nullptr;
            place(mine, dropA, dropB);
            lock.unlock();
            if (dropA != nullptr) dropPages(p, dropA, dropB);
            for (const std::size_t j : mine) {
                Piece& d = slot[j];
                sink.store(k + d.offset, d.space.v.get(), d.take, d.toFloats);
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

// Reads the complete lines [p, e) in pieces on up to threads threads, the
// values from k on into the sink, at most max of them. Throws std::bad_alloc.
SimpleRun parallelRun(const char* p, const char* e, Sink& sink, std::size_t k, std::size_t max,
                      std::size_t threads, bool mapped) {
    PieceReader r(p, e, sink, k, max, threads, mapped);
    std::vector<std::vector<std::size_t>> placedBy(r.workers);
    for (auto& mine : placedBy) mine.reserve(r.window + r.workers);
    std::vector<std::thread> pool;
    pool.reserve(r.workers - 1);
    for (std::size_t t = 1; t < r.workers; ++t) {
        try {
            pool.emplace_back(&PieceReader::work, &r, std::ref(placedBy[t]));
        } catch (const std::exception&) {
            break;   // no more threads to be had (system_error, bad_alloc): fewer read the pieces
        }
    }
    r.work(placedBy[0]);
    for (auto& t : pool) t.join();
    if (r.noMemory) throw std::bad_alloc();
    return r.result();
}

// The unread rest of a regular file, mapped, when it is large enough for the
// parallel reader: no copy of its bytes is made.
struct Mapping {
    void* at = MAP_FAILED;
    std::size_t length = 0;
    std::uint64_t fileOffset = 0;   // of the first mapped byte
    std::size_t textOffset = 0;     // where the unread text begins in the mapping

    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (at != MAP_FAILED) ::munmap(at, length);
    }
    bool open() const { return at != MAP_FAILED; }
    const char* data() const { return static_cast<const char*>(at); }
};

constexpr std::size_t mapAtLeast = std::size_t{4} << 20;

void mapRest(const InputUnit& u, Mapping& m) {
    UnreadFile f;
    if (!unreadFile(u, f)) return;
    const std::uint64_t text = f.offset, fileSize = f.size;
    if (fileSize < text + mapAtLeast) return;
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t start = text / page * page;
    const std::size_t length = static_cast<std::size_t>(fileSize - start);
    void* at = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, f.fd, static_cast<off_t>(start));
    if (at == MAP_FAILED) return;
    m.at = at;
    m.length = length;
    m.fileOffset = start;
    m.textOffset = static_cast<std::size_t>(text - start);
}

// The reader's position in the text. The unread text is [p, e), of which
// [p, linesEnd) is made of complete lines. In the unit's block buffer, start
// is where the unit's unread text begins (all before p that the unit has not
// been told is read), which moves when the unit is refilled; in a mapped
// file, [start, e) is the rest of the file from where the read began.
struct Cursor {
    InputUnit& u;
    const Mapping& map;
    const char* start;
    const char* p;
    const char* e;
    const char* linesEnd;
    long lines = 0;   // line ends passed

    Cursor(InputUnit& unit, const Mapping& m) : u(unit), map(m) {
        const std::string_view text =
            m.open() ? std::string_view(m.data() + m.textOffset, m.length - m.textOffset) : unreadText(unit);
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
        readOnFrom(u, map.fileOffset + static_cast<std::uint64_t>(p - map.data()));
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

} // namespace

void setBulkReadThreads(std::size_t n) { threadSetting.store(n); }

std::size_t bulkReadThreads() {
    const std::size_t n = threadSetting.load();
    return n > 0 ? n : availableThreads();
}

namespace {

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
    Mapping map;
    if (n >= pieceBytes / 4) mapRest(u, map);
    const std::size_t block = std::max<std::size_t>(std::size_t{8} << 20, 2 * threads * pieceBytes);
    if (parallel && !map.open()) readInBlocksOf(u, block);
    Cursor c(u, map);
    BulkRead r(c, out, n, threads, parallel);

    BulkRead::Step step = BulkRead::Going;
    while (step == BulkRead::Going) {
        if (c.p < c.linesEnd && r.simpleLines() == BulkRead::AllRead) break;
        step = r.oneItem();
    }
    // Whatever follows the last value on its line is not read.
    if (step == BulkRead::Going || step == BulkRead::AllRead) skipRestOfLine(c);
    c.store();
    u.lineNumber += c.lines;
    result.status = step == BulkRead::EndOfFile ? BulkReadResult::EndOfFile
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

BulkReadResult readFreeRealsHeld(InputUnit& u, std::size_t n, DataValues& values) {
    Sink sink;
    sink.n = n;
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
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < parts; ++i) {
        try {
            pool.emplace_back(widen, i);
        } catch (const std::exception&) {
            widen(i);
        }
    }
    widen(0);
    for (auto& t : pool) t.join();
    sink.floats = DataValues{};
    values = std::move(sink.doubles);
    return r;
}

} // namespace lf
