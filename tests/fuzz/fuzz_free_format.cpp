// The free-format reader on arbitrary text. The first line of an input names
// the targets of each read, one letter each: I (integer), R (real), L
// (logical); the rest is the file. The file is read with that list again and
// again until the reader stops, and its first line is also read as a text.
// Every token of the file is checked against the C library's conversion.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/free_format.h"
#include "fuzz_io.h"

namespace {

using lf::FreeTarget;

struct Targets {
    std::vector<char> kinds;
    std::vector<int> ints;
    std::vector<double> reals;
    std::vector<char> logicals;   // bool storage that FreeTarget can point at
    std::vector<FreeTarget> list;

    explicit Targets(std::string_view layout) {
        for (const char c : layout)
            if ((c == 'I' || c == 'R' || c == 'L') && kinds.size() < 16) kinds.push_back(c);
        if (kinds.empty()) kinds.push_back('R');
        ints.assign(kinds.size(), 0);
        reals.assign(kinds.size(), 0.0);
        logicals.assign(kinds.size(), 0);
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            if (kinds[k] == 'I') list.emplace_back(ints[k]);
            else if (kinds[k] == 'R') list.emplace_back(reals[k]);
            else list.emplace_back(*reinterpret_cast<bool*>(&logicals[k]));
        }
    }
    void check() const {
        for (std::size_t k = 0; k < kinds.size(); ++k)
            if (kinds[k] == 'R') lf::fuzz::requireFinite(reals[k], "a real read in free format");
    }
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// [sign] (digits [. [digits]] | . digits) [(E|e|D|d) [sign] digits]
bool looksReal(std::string_view t) {
    std::size_t i = 0, n = t.size(), mant = 0;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < n && isDigit(t[i])) ++i, ++mant;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && isDigit(t[i])) ++i, ++mant;
    }
    if (mant == 0) return false;
    if (i == n) return true;
    if (t[i] != 'E' && t[i] != 'e' && t[i] != 'D' && t[i] != 'd') return false;
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t e = 0;
    while (i < n && isDigit(t[i])) ++i, ++e;
    return e > 0 && i == n;
}

// parseReal and parseInt agree with strtod and strtoll on every token of the
// free-format grammar and accept nothing else.
void checkToken(std::string_view token) {
    if (token.size() > 400) return;
    std::string c(token);
    for (char& ch : c)
        if (ch == 'D' || ch == 'd') ch = 'e';
    double v = -7.0;
    const bool ok = lf::parseReal(token, v);
    if (!looksReal(token)) {
        if (ok) lf::fuzz::finding("parseReal accepts \"" + std::string(token) + "\"");
    } else {
        // strtod raises overflow for a value too large for a double.
        const double ref = lf::fuzz::withTrapsHeld([&] { return std::strtod(c.c_str(), nullptr); });
        const bool tooLarge = std::isinf(ref);
        if (ok == tooLarge) lf::fuzz::finding("parseReal and strtod disagree on \"" + std::string(token) + "\"");
        // Values below the normal range are taken as zero.
        const double expect = std::fabs(ref) < 2.2250738585072014e-308 ? 0.0 : ref;
        if (ok && v != expect) lf::fuzz::finding("parseReal misreads \"" + std::string(token) + "\"");
    }
    int iv = -7;
    const bool iok = lf::parseInt(token, iv);
    std::size_t i = (!token.empty() && (token[0] == '+' || token[0] == '-')) ? 1 : 0;
    bool digits = i < token.size();
    for (std::size_t j = i; j < token.size(); ++j) digits = digits && isDigit(token[j]);
    if (!digits) {
        if (iok) lf::fuzz::finding("parseInt accepts \"" + std::string(token) + "\"");
        return;
    }
    errno = 0;
    const long long ref = std::strtoll(c.c_str(), nullptr, 10);
    const bool fits = errno == 0 && ref >= INT_MIN && ref <= INT_MAX;
    if (iok != fits || (iok && iv != ref))
        lf::fuzz::finding("parseInt and strtoll disagree on \"" + std::string(token) + "\"");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const lf::fuzz::ProgramFloatingPointMode mode;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = all.find('\n');
    const std::string_view layout = nl == std::string_view::npos ? all : all.substr(0, nl);
    const std::string_view file = nl == std::string_view::npos ? std::string_view() : all.substr(nl + 1);

    {
        lf::fuzz::FuzzIo f;
        f.input(7, file);
        Targets t(layout);
        lf::fuzz::completes([&] {
            lf::InputUnit& u = lf::inputUnit(f.io, 7);
            for (int read = 0; read < 64; ++read) {
                lf::readFree(u, t.list);
                t.check();
            }
        });
    }
    {
        lf::fuzz::FuzzIo f;
        f.input(7, file);
        Targets t(layout);
        lf::fuzz::completes([&] {
            const lf::InputUnit& u = lf::inputUnit(f.io, 7);
            const std::size_t end = file.find('\n');
            lf::readFreeText(end == std::string_view::npos ? file : file.substr(0, end), u, t.list);
            t.check();
        });
    }
    std::size_t i = 0;
    while (i < file.size()) {
        const std::size_t j = file.find_first_of(" \t\r\n,/", i);
        const std::size_t e = j == std::string_view::npos ? file.size() : j;
        if (e > i) checkToken(file.substr(i, e - i));
        i = e + 1;
    }
    return 0;
}
