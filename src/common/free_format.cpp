#include "common/free_format.h"

#include <cerrno>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "common/run_errors.h"
#include "sys/held_traps.h"

namespace lf {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool endsToken(char c) { return isBlank(c) || c == ',' || c == '/'; }

// Where the values of one read come from: the lines of a unit, or one text.
struct Source {
    InputUnit* unit = nullptr;       // null for a read from text
    const InputUnit* names = nullptr; // unit and file for reports
    std::string_view line;
    std::size_t i = 0;
    bool fromText = false;
};

std::string where(const Source& s) {
    return s.names ? "line " + std::to_string(s.names->lineNumber) : std::string("the record");
}

[[noreturn]] void fail(const Source& s, const std::string& what) {
    throw IoError(s.names ? s.names->unit : 0, s.names ? s.names->path : std::string(), what);
}

std::string valueCount(std::size_t k, std::size_t n) {
    return "value " + std::to_string(k + 1) + " of " + std::to_string(n);
}

// Moves to the next line of the source; false when there is none.
bool advanceLine(Source& s) {
    if (s.fromText || s.unit == nullptr) return false;
    if (!nextLine(*s.unit, s.line)) return false;
    s.i = 0;
    return true;
}

bool parseLogical(std::string_view t, bool& v) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == '.') ++i;
    if (i >= t.size()) return false;
    const char c = t[i];
    if (c == 'T' || c == 't') { v = true; return true; }
    if (c == 'F' || c == 'f') { v = false; return true; }
    return false;
}

const char* kindName(FreeTarget::Kind k) {
    switch (k) {
    case FreeTarget::Int: return "an integer";
    case FreeTarget::Real: return "a number";
    case FreeTarget::Logical: return "a logical value";
    }
    return "a value";
}

bool assign(const FreeTarget& t, std::string_view token) {
    switch (t.kind) {
    case FreeTarget::Int: return parseInt(token, *static_cast<int*>(t.p));
    case FreeTarget::Real: return parseReal(token, *static_cast<double*>(t.p));
    case FreeTarget::Logical: return parseLogical(token, *static_cast<bool*>(t.p));
    }
    return false;
}

void readList(Source& s, std::span<const FreeTarget> targets) {
    const std::size_t n = targets.size();
    std::size_t k = 0;
    bool afterValue = false;   // a value was taken and its comma not yet seen
    while (k < n) {
        while (s.i < s.line.size() && isBlank(s.line[s.i])) ++s.i;
        if (s.i >= s.line.size()) {
            if (!advanceLine(s)) {
                if (s.fromText)
                    fail(s, "the record ends before " + valueCount(k, n) + " (" + where(s) + ")");
                fail(s, "end of file before " + valueCount(k, n) + " could be read");
            }
            // a line end separates like a blank, so a comma opening the next
            // line still belongs to the value before it
            continue;
        }
        const char c = s.line[s.i];
        if (c == ',') {
            ++s.i;
            if (afterValue) {
                afterValue = false;
            } else {
                ++k;   // a null value: the target keeps its value
            }
            continue;
        }
        if (c == '/') return;   // the later targets keep their values
        const std::size_t start = s.i;
        while (s.i < s.line.size() && !endsToken(s.line[s.i])) ++s.i;
        std::string_view token = s.line.substr(start, s.i - start);
        afterValue = true;

        // A repeat count: r*value, or r* for r null values.
        std::size_t star = token.find('*');
        std::size_t repeat = 1;
        if (star != std::string_view::npos) {
            int r = 0;
            const auto digits = token.substr(0, star);
            const bool allDigits = !digits.empty() &&
                digits.find_first_not_of("0123456789") == std::string_view::npos;
            if (!allDigits || !parseInt(digits, r) || r < 1)
                fail(s, "cannot read " + quotedToken(token) + " as " + kindName(targets[k].kind) + " (" +
                            valueCount(k, n) + ", " + where(s) + ")");
            repeat = static_cast<std::size_t>(r);
            token = token.substr(star + 1);
            if (token.empty()) {
                k += std::min(repeat, n - k);
                continue;
            }
        }
        for (std::size_t r = 0; r < repeat && k < n; ++r, ++k) {
            if (!assign(targets[k], token))
                fail(s, "cannot read " + quotedToken(token) + " as " + kindName(targets[k].kind) + " (" +
                            valueCount(k, n) + ", " + where(s) + ")");
        }
    }
}

} // namespace

bool parseInt(std::string_view t, int& v) {
    // from_chars takes a minus sign but no plus: drop a plus, and with it the
    // chance of a second sign after it.
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        if (!t.empty() && t.front() == '-') return false;
    }
    if (t.empty()) return false;
    int x = 0;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
    if (ec != std::errc() || ptr != t.data() + t.size()) return false;
    v = x;
    return true;
}

bool parseReal(std::string_view t, double& v) {
    // Grammar: [sign] (digits [. [digits]] | . digits) [(E|e|D|d) [sign] digits]
    std::size_t i = 0;
    const std::size_t n = t.size();
    bool plus = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) { plus = t[i] == '+'; ++i; }
    std::size_t mant = 0;
    while (i < n && isDigit(t[i])) ++i, ++mant;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && isDigit(t[i])) ++i, ++mant;
    }
    if (mant == 0) return false;
    std::size_t dpos = std::string_view::npos;
    if (i < n) {
        if (t[i] != 'E' && t[i] != 'e' && t[i] != 'D' && t[i] != 'd') return false;
        if (t[i] == 'D' || t[i] == 'd') dpos = i;
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t ed = 0;
        while (i < n && isDigit(t[i])) ++i, ++ed;
        if (ed == 0 || i != n) return false;
    }
    std::string_view body = plus ? t.substr(1) : t;
    // from_chars reads no D exponent: a number with one is read from a copy
    // with an E in its place.
    char small[64];
    std::string large;
    const char* p = body.data();
    if (dpos != std::string_view::npos) {
        std::span<char> copy(small, body.size());
        if (body.size() >= sizeof small) {
            large.resize(body.size());
            copy = std::span<char>(large);
        }
        body.copy(copy.data(), copy.size());
        copy[dpos - (plus ? 1 : 0)] = 'e';
        p = copy.data();
    }
    double x = 0;
    const auto [ptr, ec] = std::from_chars(p, p + body.size(), x);
    if (ec == std::errc::result_out_of_range) {
        // Too large is not a number we can hold; too small is zero.
        std::string copy(p, body.size());
        // Traps are held while strtod tells the two apart: its overflow is
        // an answer here, not a fault of the run.
        const double y = sys::withTrapsHeld([&] { return std::strtod(copy.c_str(), nullptr); });
        if (std::isinf(y) || std::fabs(y) >= 1.0) return false;
        v = std::copysign(0.0, y);
        return true;
    }
    if (ec != std::errc() || ptr != p + body.size()) return false;
    if (x != 0.0 && std::fabs(x) < DBL_MIN) x = std::copysign(0.0, x);
    v = x;
    return true;
}

void readFree(InputUnit& u, std::span<const FreeTarget> targets) {
    const std::size_t n = targets.size();
    Source s;
    s.unit = &u;
    s.names = &u;
    if (!nextLine(u, s.line)) {
        s.line = {};
        fail(s, "end of file where " + std::to_string(n) + (n == 1 ? " value was" : " values were") +
                    " to be read");
    }
    readList(s, targets);
}

void readFree(InputUnit& u, std::initializer_list<FreeTarget> targets) {
    readFree(u, std::span<const FreeTarget>(targets.begin(), targets.size()));
}

void readFreeText(std::string_view text, const InputUnit& u, std::span<const FreeTarget> targets) {
    Source s;
    s.names = &u;
    s.line = text;
    s.fromText = true;
    readList(s, targets);
}

void readFreeText(std::string_view text, const InputUnit& u, std::initializer_list<FreeTarget> targets) {
    readFreeText(text, u, std::span<const FreeTarget>(targets.begin(), targets.size()));
}

} // namespace lf
