#pragma once
// The numbers of the free format as the bulk text reader reads them in
// place: the character classes, plain numbers through std::from_chars, runs
// of simple items, and the test of a value a float holds exactly. Small pure
// functions, inline for the reader's inner loop; nothing here allocates or
// can meet a trapped floating-point operation.
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sys/float_bits.h"

namespace lf::text {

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

inline unsigned char classOf(char c) noexcept { return classes[static_cast<unsigned char>(c)]; }

// A value that from_chars gave and that parseReal would give the same way:
// finite (from_chars also reads inf and nan texts, which are not numbers here)
// and not denormal (parseReal takes values too small for a normal double as
// 0), told from the bits.
inline bool plainValue(double v) noexcept { return sys::isNormalOrZero(v); }

// A plain decimal number at p that ends inside [p, e): one that
// std::from_chars reads the way parseReal would (libstdc++ builds it on the
// fast_float algorithm, exact for every input). nullptr for anything else
// (numbers with a + sign or a D exponent, repeat counts, text, a number that
// may go on past e), which the reader takes the general way. A hand-written
// path for short numbers was measured against it (bench_free_format,
// BM_ParseNumbers) at about 1.47 times its speed on the datasets' numbers,
// too little for code of its own.
inline const char* plainNumber(const char* p, const char* e, double& v) noexcept {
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

inline SimpleRun simpleRun(const char* p, const char* e, double* dst, std::size_t max) noexcept {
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
inline bool exactInFloat(double v) noexcept {
    const std::uint64_t b = std::bit_cast<std::uint64_t>(v);
    const std::uint64_t exponent = (b >> 52) & 0x7FF;
    return ((b & 0x1FFFFFFFull) == 0 && exponent - 897 <= 253) || (b << 1) == 0;
}

inline bool allExactInFloat(const double* v, std::size_t n) noexcept {
    bool all = true;
    for (std::size_t i = 0; i < n; ++i) all &= exactInFloat(v[i]);
    return all;
}

} // namespace lf::text
