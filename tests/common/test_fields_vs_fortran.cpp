// The field writer against gfortran's formatted output: thousands of chosen and
// random values go through the Fortran comparator in one run, and every field
// must come back byte for byte the same.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/fields.h"
#include "support/test_io.h"

namespace {

// One field: the comparator's kind letter (see format_fields.f90), the width,
// the decimals and the value (an integer for I and L, the bits of a double otherwise).
struct Case {
    char kind;
    int w, d;
    std::int64_t iv = 0;
    double x = 0.0;
};

std::string ours(const Case& c) {
    std::string s;
    switch (c.kind) {
    case 'I': lf::putI(s, c.iv, c.w); break;
    case 'L': lf::putL(s, c.iv != 0, c.w); break;
    case 'F': lf::putF(s, c.x, c.w, c.d); break;
    case 'E': lf::putE(s, c.x, c.w, c.d, 0, 'E'); break;
    case 'P': lf::putE(s, c.x, c.w, c.d, 1, 'E'); break;
    case 'D': lf::putE(s, c.x, c.w, c.d, 0, 'D'); break;
    case 'Q': lf::putE(s, c.x, c.w, c.d, 1, 'D'); break;
    case 'S': lf::putES(s, c.x, c.w, c.d); break;
    }
    return s;
}

std::string describe(const Case& c) {
    std::ostringstream o;
    o << c.kind << c.w << '.' << c.d << ' ';
    if (c.kind == 'I' || c.kind == 'L') o << c.iv;
    else o.precision(17), o << c.x;
    return o.str();
}

// Values that sit on the edges the writer must get right: exact ties of the
// rounding, values just below a power of ten, zero of both signs, the extremes.
std::vector<double> chosenValues() {
    std::vector<double> v = {0.0, -0.0, 0.125, 0.375, 2.5, 3.5, 0.5, 1.5, -2.5, 0.05, 0.25,
                             9.9996, 9.996e5, 0.99996, 12345.0, 1500.0, 180.0, 1600.0, 0.001,
                             -0.001, -0.004, -0.005, 1e-120, 1e100, 1e-100, 1e-99, 9.9999e99,
                             1e300, -1e300, 1e23, 2.0 / 3.0, -1.0 / 3.0, 6570.0, 100000.0,
                             0.3, 1.0, 10.0, 99.5, 999.5, 0.0625, 0.1875};
    v.push_back(std::numeric_limits<double>::max());
    v.push_back(std::numeric_limits<double>::min());
    v.push_back(std::numeric_limits<double>::denorm_min());
    v.push_back(-std::numeric_limits<double>::denorm_min());
    v.push_back(std::numeric_limits<double>::infinity());
    v.push_back(-std::numeric_limits<double>::infinity());
    v.push_back(std::numeric_limits<double>::quiet_NaN());
    for (int e = -12; e <= 12; ++e) {
        const double p = std::pow(10.0, e);
        v.push_back(p);
        v.push_back(std::nextafter(p, 0.0));
        v.push_back(-std::nextafter(p, 2 * p));
        v.push_back(p * (1 - 4e-5));   // rounds up to the next power in short fields
    }
    return v;
}

// The program's own fields plus a spread of small and odd widths.
struct Desc { char kind; int w, d; };
const std::vector<Desc> kProgramFields = {
    {'F', 10, 4}, {'S', 10, 2}, {'S', 19, 2}, {'F', 5, 3}, {'S', 10, 3}, {'F', 7, 0},
    {'P', 10, 2}, {'P', 10, 3}, {'Q', 10, 2}, {'P', 12, 4}, {'F', 12, 6}, {'F', 7, 2},
    {'F', 8, 3},  {'F', 6, 1},  {'D', 14, 4}, {'F', 10, 0}, {'E', 10, 4}, {'E', 10, 2},
    {'F', 5, 2},  {'F', 3, 0},  {'F', 4, 3},  {'E', 9, 4},  {'E', 8, 2},  {'S', 8, 2}};

std::vector<Case> buildCases() {
    std::vector<Case> cases;
    std::mt19937_64 rng(20230917);
    auto real = [&](char k, int w, int d, double x) { cases.push_back({k, w, d, 0, x}); };

    const auto chosen = chosenValues();
    for (const auto& f : kProgramFields)
        for (double x : chosen) real(f.kind, f.w, f.d, x);

    // Random descriptors and values: mantissas of 1 to 17 digits, decimal
    // exponents over a wide range, and halves and quarters that tie exactly.
    std::uniform_int_distribution<int> pick(0, 5), width(1, 30), expo(-30, 30), digits(1, 17);
    std::uniform_real_distribution<double> unit(1.0, 10.0);
    const char kinds[] = {'F', 'E', 'P', 'D', 'Q', 'S'};
    for (int n = 0; n < 12000; ++n) {
        const char k = kinds[pick(rng)];
        const int w = n % 10 == 0 ? std::uniform_int_distribution<int>(31, 60)(rng) : width(rng);
        const int dmin = k == 'F' ? 0 : 1;   // Ew.0 is not a field this program writes
        const int d = std::uniform_int_distribution<int>(dmin, std::max(dmin, w - 1))(rng);
        double x;
        switch (n % 4) {
        case 0: {   // a few significant digits, so that ties and carries come up
            const double m = std::round(unit(rng) * std::pow(10.0, digits(rng) - 1));
            x = m * std::pow(10.0, expo(rng) / 3);
            break;
        }
        case 1:   // an exact binary fraction: ties of the decimal rounding
            x = static_cast<double>(std::uniform_int_distribution<int>(0, 1 << 16)(rng)) /
                static_cast<double>(1 << std::uniform_int_distribution<int>(0, 12)(rng));
            break;
        case 2:
            x = unit(rng) * std::pow(10.0, expo(rng));
            break;
        default: {   // any finite double
            std::uint64_t b;
            do b = rng(); while (!std::isfinite(std::bit_cast<double>(b)));
            x = std::bit_cast<double>(b);
        }
        }
        if (rng() & 1) x = -x;
        real(k, w, d, x);
    }

    const std::int64_t ints[] = {0, 1, -1, 9, -9, 10, 42, -42, 99999999, -9999999, 100000000,
                                 std::numeric_limits<std::int64_t>::max(),
                                 std::numeric_limits<std::int64_t>::min()};
    for (int w : {1, 2, 3, 6, 8, 12, 20})
        for (std::int64_t i : ints) cases.push_back({'I', w, 0, i});
    for (int n = 0; n < 2000; ++n) {
        const int bitsUsed = std::uniform_int_distribution<int>(1, 63)(rng);
        auto i = static_cast<std::int64_t>(rng() >> (64 - bitsUsed));
        if (rng() & 1) i = -i;
        cases.push_back({'I', width(rng) % 21 + 1, 0, i});
    }
    for (int w : {1, 2, 8}) {
        cases.push_back({'L', w, 0, 1});
        cases.push_back({'L', w, 0, 0});
    }
    return cases;
}

TEST(FieldsVsFortran, EveryFieldMatchesGfortranByteForByte) {
    const std::string exe = LF_FORTRAN_FORMAT_FIELDS;
    if (exe.empty() || !std::filesystem::exists(exe))
        GTEST_SKIP() << "gfortran comparator not built (is gfortran installed?): '" << exe << "'";

    const auto cases = buildCases();
    lf::test::TempDir dir;
    std::string input;
    for (const auto& c : cases) {
        const std::int64_t v =
            c.kind == 'I' || c.kind == 'L' ? c.iv : std::bit_cast<std::int64_t>(c.x);
        input += std::string(1, c.kind) + ' ' + std::to_string(c.w) + ' ' + std::to_string(c.d) +
                 ' ' + std::to_string(v) + '\n';
    }
    const auto out = dir.file("fields.txt");
    lf::test::RunSetup comparator;
    comparator.program = exe;
    comparator.keyboard = input;
    comparator.screen = out;
    const lf::test::ExeResult r = lf::test::runExe({}, comparator);
    ASSERT_EQ(r.status, 0) << exe << ": " << r.err;

    std::ifstream f(out);
    std::string line;
    std::size_t n = 0, bad = 0;
    for (; n < cases.size() && std::getline(f, line); ++n) {
        const auto mine = ours(cases[n]);
        if (mine != line && ++bad <= 25)
            ADD_FAILURE() << describe(cases[n]) << ": gfortran [" << line << "] ours [" << mine << "]";
    }
    EXPECT_EQ(n, cases.size()) << "the comparator stopped early";
    EXPECT_EQ(bad, 0u) << "fields differ out of " << cases.size();
}

} // namespace
