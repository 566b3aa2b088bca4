#include "common/free_format_bulk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cfenv>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sched.h>
#include <string_view>
#include <thread>
#include <vector>

#include "common/free_format.h"
#include "common/free_format_bulk_threads.h"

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
// and not denormal (parseReal takes values too small for a normal double as 0).
// Told from the bits alone: a comparison of a NaN would raise the invalid
// operation that the run traps, and a denormal compares equal to 0 when
// denormal operands are taken as zero.
inline bool plainValue(double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    const std::uint64_t exponent = bits & 0x7FF0000000000000ull;
    return (exponent != 0 && exponent != 0x7FF0000000000000ull) || (bits << 1) == 0;
}

constexpr std::array<double, 23> powersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool isDigit(char c) { return static_cast<unsigned>(c - '0') < 10u; }

// The short decimal numbers that make up nearly all of a dataset are read in
// place: [sign] digits [. digits] [(E|e|D|d) [sign] digits], at most 15
// digits in all and a decimal exponent within 22, followed by a separator
// inside the block. Then the digits m form an exact double, 10^|k| is exact
// too, and one multiplication or division by it rounds the true value m 10^k
// correctly: the same double that from_chars and parseReal give. Anything
// else returns nullptr and goes the general way.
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

// Eight bytes at p as one word, the first byte lowest.
inline std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// How many of the bytes of w, from the first, are decimal digits (0..8). A
// byte below '0' sets its top bit in w - 0x30..., one above '9' in w + 0x46...;
// the bytes before the first non-digit are digits, so no borrow or carry
// reaches it from them.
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

// The simple items of text that ends with a line end: blanks, line ends and
// plain numbers, up to max values. Stops at the first other item (a comma, a
// slash, any other token), or after the max-th value.
struct SimpleRun {
    const char* stop;
    std::size_t count;
    long lines;
};

SimpleRun simpleRun(const char* p, const char* e, double* dst, std::size_t max) {
    std::size_t k = 0;
    long lines = 0;
    while (p < e && k < max) {
        const unsigned char cl = classOf(*p);
        if (cl == Blank) {
            ++p;
        } else if (cl == LineEnd) {
            ++p;
            ++lines;
        } else {
            double v;
            const char* q = cl == Token ? plainNumber(p, e, v) : nullptr;
            if (q == nullptr) break;
            dst[k++] = v;
            p = q;
        }
    }
    return {p, k, lines};
}

// Blocks of complete lines are split at line ends into pieces that are read
// on several threads when the machine has them: the first piece into its
// place, the others into scratch space, copied behind it once the count of
// every piece before is known. A piece that stops at an item that is not
// simple ends the parallel part there: the pieces after it are dropped and
// the sequential reader goes on from that item. The piece in which the read
// reaches its last value is read again in place up to that value, so that the
// reader stands just after it. The values, the counts and any error are
// those of a sequential read.
constexpr std::size_t parallelBlock = std::size_t{8} << 20;   // block size for large reads
constexpr std::size_t minPiece = std::size_t{1} << 20;        // smaller pieces are not worth a thread
constexpr std::size_t maxThreads = 4;

// The processors this process may run on (taskset and container limits
// included), at most maxThreads.
std::size_t availableThreads() {
    static const std::size_t t = [] {
        std::size_t cpus = std::thread::hardware_concurrency();
        cpu_set_t set;
        if (::sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<std::size_t>(CPU_COUNT(&set));
        return std::clamp<std::size_t>(cpus, 1, maxThreads);
    }();
    return t;
}

std::atomic<std::size_t> threadSetting{0};

struct Pieces {
    std::vector<double> scratch;   // for the pieces after the first, each at its offset
};

SimpleRun parallelRun(const char* p, const char* e, double* dst, std::size_t max, std::size_t threads,
                      Pieces& work) {
    const std::size_t size = static_cast<std::size_t>(e - p);
    // Piece boundaries just after a line end near each even split.
    std::vector<const char*> bound{p};
    for (std::size_t i = 1; i < threads; ++i) {
        const char* at = std::max(p + size * i / threads, bound.back());
        const void* nl = std::memchr(at, '\n', static_cast<std::size_t>(e - at));
        const char* b = nl ? static_cast<const char*>(nl) + 1 : e;
        if (b < e) bound.push_back(b);
    }
    bound.push_back(e);
    const std::size_t pieces = bound.size() - 1;
    // A piece of m bytes holds at most m/2 values: each is at least one
    // character followed by a separator, the last by the line end.
    std::vector<std::size_t> offset(pieces, 0);
    std::size_t need = 0;
    for (std::size_t i = 1; i < pieces; ++i) {
        offset[i] = need;
        need += static_cast<std::size_t>(bound[i + 1] - bound[i]) / 2 + 1;
    }
    // Sized once for a whole block of parallelBlock bytes; larger blocks (a
    // buffer grown for a very long token) are rare.
    if (work.scratch.size() < need)
        work.scratch.resize(std::max(need, parallelBlock / 2 / threads * (threads - 1) + threads));
    std::vector<SimpleRun> runs(pieces);
    auto piece = [&](std::size_t i) {
        runs[i] = i == 0 ? simpleRun(bound[0], bound[1], dst, max)
                         : simpleRun(bound[i], bound[i + 1], work.scratch.data() + offset[i], std::size_t(-1));
    };
    std::vector<std::thread> helpers;
    helpers.reserve(pieces);
    for (std::size_t i = 1; i < pieces; ++i) {
        try {
            helpers.emplace_back(piece, i);
        } catch (const std::exception&) {
            piece(i);   // no thread to be had (system_error, bad_alloc): this one reads it
        }
    }
    piece(0);
    for (auto& h : helpers) h.join();

    SimpleRun all = runs[0];
    for (std::size_t i = 1; i < pieces && all.stop == bound[i] && all.count < max; ++i) {
        const std::size_t left = max - all.count;
        if (runs[i].count >= left) {
            const SimpleRun last = simpleRun(bound[i], bound[i + 1], dst + all.count, left);
            return {last.stop, all.count + last.count, all.lines + last.lines};
        }
        std::memcpy(dst + all.count, work.scratch.data() + offset[i], runs[i].count * sizeof(double));
        all = {runs[i].stop, all.count + runs[i].count, all.lines + runs[i].lines};
    }
    return all;
}

// The reader's position in the unit's block buffer. The unread text is
// [p, e), of which [p, linesEnd) is made of complete lines; base is the start
// of buf, which moves when the unit is refilled.
struct Cursor {
    InputUnit& u;
    const char* base;
    const char* p;
    const char* e;
    const char* linesEnd;
    long lines = 0;   // line ends passed

    explicit Cursor(InputUnit& unit)
        : u(unit), base(unit.buf.data()), p(base + unit.pos), e(base + unit.end) {
        findLinesEnd();
    }

    void findLinesEnd() {
        const void* nl = e > p ? ::memrchr(p, '\n', static_cast<std::size_t>(e - p)) : nullptr;
        linesEnd = nl ? static_cast<const char*>(nl) + 1 : p;
    }

    // Reads more text, keeping everything from keep on (keep lies in
    // [base + u.pos, e]); keep, p and e are moved with the text. False when
    // the file has nothing more.
    bool more(const char*& keep) {
        const std::size_t pOff = static_cast<std::size_t>(p - keep);
        u.pos = static_cast<std::size_t>(keep - base);
        const bool got = refill(u);
        base = u.buf.data();
        keep = base + u.pos;
        p = keep + pOff;
        e = base + u.end;
        findLinesEnd();
        return got;
    }

    void store() { u.pos = static_cast<std::size_t>(p - base); }
};

// What to do with one token of the slow path: a number in any form that
// parseReal reads, or a repeat count r*value or r*. Values go to out[k...].
enum class TokenOutcome { Stored, Bad };

// parseReal with the floating-point traps held: a value too large for a
// double is a token that is not a number, never a trapped overflow, however
// the conversion finds that out.
bool parseRealHeld(std::string_view tok, double& v) {
    std::fenv_t env;
    std::feholdexcept(&env);
    const bool ok = parseReal(tok, v);
    std::fesetenv(&env);
    return ok;
}

TokenOutcome takeToken(std::string_view tok, double* out, std::size_t& k, std::size_t n) {
    const std::size_t star = tok.find('*');
    if (star == std::string_view::npos) {
        double v;
        if (!parseRealHeld(tok, v)) return TokenOutcome::Bad;
        out[k++] = v;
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
        k += take;
        return TokenOutcome::Stored;
    }
    double v;
    if (!parseRealHeld(rest, v)) return TokenOutcome::Bad;
    std::fill(out + k, out + k + take, v);
    k += take;
    return TokenOutcome::Stored;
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

BulkReadResult readFreeReals(InputUnit& u, double* out, std::size_t n) {
    BulkReadResult result;
    if (n == 0) return result;
    // The read moves on from line to line without handing lines out, so there
    // is no line to step back to afterwards; refill then keeps only the unread text.
    u.canBackspace = false;
    const std::size_t threads = bulkReadThreads();
    const bool parallel = threads > 1 && n >= parallelBlock / 4;
    if (parallel && u.buf.size() < parallelBlock) u.buf.resize(parallelBlock);   // refill fills what buf holds
    Pieces work;
    Cursor c(u);
    std::size_t k = 0;
    bool afterValue = false;   // a value was taken and no comma has followed it yet

    auto finish = [&](BulkReadResult::Status status) {
        c.store();
        u.lineNumber += c.lines;
        result.status = status;
        result.read = k;
        return result;
    };

    for (;;) {
        // The complete lines ahead, as long as they hold only simple items.
        if (c.p < c.linesEnd) {
            const std::size_t bytes = static_cast<std::size_t>(c.linesEnd - c.p);
            const std::size_t pieces = std::min(threads, bytes / minPiece);
            // In parallel only when the read cannot end inside these lines.
            SimpleRun run;
            if (parallel && pieces > 1) {
                try {
                    run = parallelRun(c.p, c.linesEnd, out + k, n - k, pieces, work);
                } catch (const std::bad_alloc&) {   // no scratch space: read these lines here
                    run = simpleRun(c.p, c.linesEnd, out + k, n - k);
                }
            } else {
                run = simpleRun(c.p, c.linesEnd, out + k, n - k);
            }
            c.p = run.stop;
            c.lines += run.lines;
            k += run.count;
            if (run.count > 0) afterValue = true;
            if (k == n) break;
        }

        // One item of any kind.
        // Separators: blanks and line ends; a comma ends the value before it,
        // or, with no value since the last comma, stands for a null value.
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
            if (!c.more(keep)) {
                // An end of file before the last value: the values read stay
                // where they are, the unit stands at the end.
                return finish(BulkReadResult::EndOfFile);
            }
            continue;
        }
        const unsigned char cl = classOf(*c.p);
        if (cl == Comma) {
            ++c.p;
            if (afterValue) {
                afterValue = false;
            } else if (++k == n) {
                break;
            }
            continue;
        }
        if (cl == Slash) {
            // The read ends here; the later targets keep their values.
            ++c.p;
            k = n;
            break;
        }
        double v;
        if (const char* q = plainNumber(c.p, c.e, v)) {
            out[k++] = v;
            c.p = q;
            afterValue = true;
            if (k == n) break;
            continue;
        }

        // Anything else: find the whole token, reading on when it runs to the
        // end of the block, and read it as parseReal would.
        const char* t = c.p;
        for (;;) {
            while (c.p < c.e && classOf(*c.p) == Token) ++c.p;
            if (c.p < c.e || !c.more(t)) break;
        }
        const std::string_view tok(t, static_cast<std::size_t>(c.p - t));
        if (takeToken(tok, out, k, n) == TokenOutcome::Bad) {
            result.token.assign(tok);
            c.p = t;
            return finish(BulkReadResult::BadToken);
        }
        afterValue = true;
        if (k == n) break;
    }
    // Whatever follows the last value on its line is not read.
    skipRestOfLine(c);
    return finish(BulkReadResult::Ok);
}

} // namespace lf
