#pragma once
// The numbers of the free format as the bulk text reader reads them in
// place: the character classes, the short decimal numbers read without a
// library call, any other plain number through std::from_chars, runs of
// simple items, and the test of a value a float holds exactly. Small pure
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

constexpr std::array<double, 23> powersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool isDigit(char c) noexcept { return static_cast<unsigned>(c - '0') < 10u; }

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
inline const char* shortNumberScalar(const char* p, const char* e, double& v) noexcept {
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
inline std::uint64_t load8(const char* p) noexcept {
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
inline int leadingDigits(std::uint64_t w) noexcept {
    const std::uint64_t nonDigit =
        ((w + 0x4646464646464646ull) | (w - 0x3030303030303030ull)) & 0x8080808080808080ull;
    return nonDigit != 0 ? __builtin_ctzll(nonDigit) >> 3 : 8;
}

// The value of the first count (1..8) digit bytes of w: the digits are moved
// to the top of the word behind leading zeros and combined pairwise, then by
// fours, with two multiplications (8 digits: d0..d7 -> 10 d0 + d1 per pair,
// 100 a + b per four, 10^4 c + d for all).
inline std::uint64_t digitsValue(std::uint64_t w, int count) noexcept {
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
inline const char* shortNumber(const char* p, const char* e, double& v) noexcept {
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
inline const char* plainNumber(const char* p, const char* e, double& v) noexcept {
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
