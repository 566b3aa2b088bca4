#include "common/fields.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lf {

namespace {

void stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

void rightJustify(std::string& out, std::string_view s, int w) {
    if (w <= 0) { out.append(s); return; }
    const auto uw = static_cast<std::size_t>(w);
    if (s.size() > uw) { stars(out, w); return; }
    out.append(uw - s.size(), ' ');
    out.append(s);
}

// Infinity and NaN: "Infinity" where it fits, "Inf" otherwise, "NaN"; only
// a negative infinity carries a sign.
void putInfNan(std::string& out, double v, int w) {
    if (std::isnan(v)) { rightJustify(out, "NaN", w); return; }
    if (std::signbit(v)) rightJustify(out, w >= 9 ? "-Infinity" : "-Inf", w);
    else rightJustify(out, w >= 8 ? "Infinity" : "Inf", w);
}

// The exponent part: letter, sign and two digits; three digits drop the letter.
bool appendExponent(char* p, int& n, int e, char letter) {
    const int a = std::abs(e);
    if (a > 999) return false;
    if (a <= 99) p[n++] = letter;
    p[n++] = e < 0 ? '-' : '+';
    if (a > 99) p[n++] = static_cast<char>('0' + a / 100);
    p[n++] = static_cast<char>('0' + a / 10 % 10);
    p[n++] = static_cast<char>('0' + a % 10);
    return true;
}

// Exponent form. With scale 0, |v| = 0.d1 d2 .. dd x 10^e; with scale 1,
// |v| = d1.d2 .. d(d+1) x 10^(e-1). The digits come from one correctly rounded
// decimal expansion of |v| to the number of significant digits shown, so a
// carry into the next power of ten (0.99996 to 0.1000E+01) moves the exponent.
void putExp(std::string& out, double v, int w, int d, int scale, char letter) {
    if (!std::isfinite(v)) { putInfNan(out, v, w); return; }
    if (d < 0) d = 0;
    const bool neg = std::signbit(v);
    const double a = std::fabs(v);
    const int sig = scale == 1 ? d + 1 : (d > 0 ? d : 1);
    constexpr int maxDigits = 100;
    if (sig > maxDigits) { stars(out, w); return; }
    char digits[maxDigits + 8];
    int e10 = 0;   // decimal exponent of the first significant digit
    int nd = 0;
    if (a == 0.0) {
        for (int k = 0; k < sig; ++k) digits[nd++] = '0';
        e10 = scale == 1 ? 0 : -1;   // so that the written exponent is +00
    } else {
        char tmp[maxDigits + 16];
        std::snprintf(tmp, sizeof tmp, "%.*e", sig - 1, a);
        for (const char* q = tmp; *q != 'e'; ++q)
            if (*q != '.') digits[nd++] = *q;
        e10 = std::atoi(std::strchr(tmp, 'e') + 1);
    }
    char buf[maxDigits + 16];
    int n = 0;
    if (neg) buf[n++] = '-';
    const int zeroAt = n;
    int expShown;
    if (scale == 1) {
        buf[n++] = digits[0];
        buf[n++] = '.';
        for (int k = 1; k < nd; ++k) buf[n++] = digits[k];
        expShown = e10;
    } else {
        buf[n++] = '0';
        buf[n++] = '.';
        for (int k = 0; k < d; ++k) buf[n++] = digits[k];
        expShown = e10 + 1;
    }
    if (!appendExponent(buf, n, expShown, letter)) { stars(out, w); return; }
    std::string_view s(buf, static_cast<std::size_t>(n));
    // The zero before the point is optional: dropped when only that makes it fit.
    if (w > 0 && n > w && scale != 1 && n - 1 == w) {
        out.append(s.substr(0, static_cast<std::size_t>(zeroAt)));
        out.append(s.substr(static_cast<std::size_t>(zeroAt) + 1));
        return;
    }
    rightJustify(out, s, w);
}

} // namespace

void putI(std::string& out, std::int64_t v, int w) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    rightJustify(out, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), w);
}

// Fixed point: |v| rounded to d decimals, sign in front; a value below one
// keeps a zero before the point unless only its removal makes it fit.
void putF(std::string& out, double v, int w, int d) {
    if (!std::isfinite(v)) { putInfNan(out, v, w); return; }
    if (d < 0) d = 0;
    const bool neg = std::signbit(v);
    const double a = std::fabs(v);
    // A value of 10^(w) or more can never fit; checking first bounds the buffer.
    if (w > 0 && a >= std::pow(10.0, w)) { stars(out, w); return; }
    char buf[512];
    int n = 0;
    if (neg) buf[n++] = '-';
    const int start = n;
    const int len = std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n) - 2, "%.*f", d, a);
    if (len < 0 || len >= static_cast<int>(sizeof buf) - n - 2) { stars(out, w > 0 ? w : 1); return; }
    n += len;
    if (d == 0) buf[n++] = '.';
    std::string_view s(buf, static_cast<std::size_t>(n));
    const bool leadingZero = buf[start] == '0' && buf[start + 1] == '.';
    // Width 0 means the least width, so there too the zero goes (".500").
    const bool dropZero = w > 0 ? n > w && n - 1 == w : true;
    if (leadingZero && d > 0 && dropZero) {
        out.append(s.substr(0, static_cast<std::size_t>(start)));
        out.append(s.substr(static_cast<std::size_t>(start) + 1));
        return;
    }
    rightJustify(out, s, w);
}

void putE(std::string& out, double v, int w, int d, int scale, char letter) {
    putExp(out, v, w, d, scale == 1 ? 1 : 0, letter);
}

void putES(std::string& out, double v, int w, int d) { putExp(out, v, w, d, 1, 'E'); }

void putL(std::string& out, bool v, int w) { rightJustify(out, v ? "T" : "F", w > 0 ? w : 1); }

void putA(std::string& out, std::string_view text, int w) {
    if (w <= 0) { out.append(text); return; }
    const auto uw = static_cast<std::size_t>(w);
    if (text.size() >= uw) { out.append(text.substr(0, uw)); return; }
    out.append(uw - text.size(), ' ');
    out.append(text);
}

void putX(std::string& out, int n) { out.append(static_cast<std::size_t>(n > 0 ? n : 0), ' '); }

} // namespace lf
