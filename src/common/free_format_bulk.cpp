#include "common/free_format_bulk.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "common/free_format.h"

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
inline bool plainValue(double v) {
    const double a = std::fabs(v);
    return (a >= DBL_MIN && a <= DBL_MAX) || v == 0.0;
}

// The reader's position in the unit's block buffer. The unread text is
// [p, e); base is the start of buf, which moves when the unit is refilled.
struct Cursor {
    InputUnit& u;
    const char* base;
    const char* p;
    const char* e;
    long lines = 0;   // line ends passed

    explicit Cursor(InputUnit& unit)
        : u(unit), base(unit.buf.data()), p(base + unit.pos), e(base + unit.end) {}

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
        return got;
    }

    void store() { u.pos = static_cast<std::size_t>(p - base); }
};

// What to do with one token of the slow path: a number in any form that
// parseReal reads, or a repeat count r*value or r*. Values go to out[k...].
enum class TokenOutcome { Stored, Bad };

TokenOutcome takeToken(std::string_view tok, double* out, std::size_t& k, std::size_t n) {
    const std::size_t star = tok.find('*');
    if (star == std::string_view::npos) {
        double v;
        if (!parseReal(tok, v)) return TokenOutcome::Bad;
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
    if (!parseReal(rest, v)) return TokenOutcome::Bad;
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

BulkReadResult readFreeReals(InputUnit& u, double* out, std::size_t n) {
    BulkReadResult result;
    if (n == 0) return result;
    // The read moves on from line to line without handing lines out, so there
    // is no line to step back to afterwards; refill then keeps only the unread text.
    u.canBackspace = false;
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

        // The common case: a plain decimal number that ends inside the block.
        double v;
        const auto [q, ec] = std::from_chars(c.p, c.e, v);
        if (ec == std::errc() && q < c.e && classOf(*q) != Token && plainValue(v)) {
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
