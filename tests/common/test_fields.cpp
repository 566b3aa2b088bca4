// The field writer on chosen cases: the program's own fields and the corners of
// the notation (rounding ties, carries into the next power of ten, the optional
// zero, three-digit exponents, signed zero, overflow into asterisks).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "common/fields.h"

namespace {

using lf::Rec;

struct RealCase {
    char kind;    // F, E, D (exponent letter D), S (ES)
    int scale;    // 1: after 1P
    int w, d;
    double v;
    const char* expected;
};

std::string put(const RealCase& c) {
    std::string s;
    switch (c.kind) {
    case 'F': lf::putF(s, c.v, c.w, c.d); break;
    case 'E': lf::putE(s, c.v, c.w, c.d, c.scale, 'E'); break;
    case 'D': lf::putE(s, c.v, c.w, c.d, c.scale, 'D'); break;
    case 'S': lf::putES(s, c.v, c.w, c.d); break;
    }
    return s;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

const RealCase kReal[] = {
    // The program's fields.
    {'F', 0, 10, 4, 3.14159265, "    3.1416"},
    {'F', 0, 10, 4, -273.15, " -273.1500"},
    {'S', 0, 10, 2, 12345.0, "  1.23E+04"},
    {'S', 0, 19, 2, -3.14159e-8, "          -3.14E-08"},
    {'F', 0, 5, 3, 0.3, "0.300"},
    {'S', 0, 10, 3, 3300.0, " 3.300E+03"},
    {'F', 0, 7, 0, -3300.4, " -3300."},
    {'E', 1, 10, 2, 2.5e-5, "  2.50E-05"},
    {'E', 1, 10, 3, -9.80665, "-9.807E+00"},
    {'D', 1, 10, 2, 1500.0, "  1.50D+03"},
    {'E', 1, 12, 4, 6.371e6, "  6.3710E+06"},
    {'F', 0, 12, 6, 0.0174532925199433, "    0.017453"},
    {'F', 0, 7, 2, 45.675, "  45.67"},        // 45.675 is stored a little below
    {'F', 0, 8, 3, -179.9995, "-180.000"},
    {'F', 0, 6, 1, 1250.04, "1250.0"},
    {'D', 0, 14, 4, 180.0, "    0.1800D+03"},
    {'E', 0, 10, 4, 12345.6, "0.1235E+05"},
    {'F', 0, 10, 0, 1600.0, "     1600."},
    {'F', 0, 10, 0, 0.0, "        0."},
    // Exact ties go to the even digit.
    {'F', 0, 5, 2, 0.125, " 0.12"},
    {'F', 0, 5, 2, 0.375, " 0.38"},
    {'F', 0, 3, 0, 2.5, " 2."},
    {'F', 0, 3, 0, 3.5, " 4."},
    {'F', 0, 3, 0, 0.5, " 0."},
    {'E', 0, 10, 4, 12345.0, "0.1234E+05"},
    {'F', 0, 6, 1, 0.05, "   0.1"},         // not a tie: 0.05 is stored a little above
    // Carries into the next power of ten.
    {'F', 0, 5, 2, 9.9996, "10.00"},
    {'S', 0, 10, 2, 9.996e5, "  1.00E+06"},
    {'E', 0, 10, 4, 0.99996, "0.1000E+01"},
    {'E', 1, 10, 2, 9.996e5, "  1.00E+06"},
    {'F', 0, 8, 1, 99999.96, "100000.0"},
    {'F', 0, 6, 1, 99999.96, "******"},
    // The zero before the point goes only when nothing else fits.
    {'F', 0, 4, 3, 0.5, ".500"},
    {'F', 0, 5, 3, -0.5, "-.500"},
    {'F', 0, 4, 2, -0.5, "-.50"},
    {'F', 0, 4, 3, 1.5, "****"},
    {'F', 0, 2, 0, 0.3, "0."},
    {'F', 0, 1, 0, 0.3, "*"},
    {'F', 0, 0, 3, 0.5, ".500"},             // width 0: the least width
    {'E', 0, 9, 4, 12345.0, ".1234E+05"},
    {'E', 0, 9, 3, -1.5, "-.150E+01"},
    {'E', 1, 8, 3, 1.5, "********"},
    {'S', 0, 8, 3, 1.5, "********"},
    // Signed zero and values that round to zero.
    {'F', 0, 5, 2, -0.001, "-0.00"},
    {'F', 0, 5, 2, -0.0, "-0.00"},
    {'F', 0, 4, 2, -0.001, "-.00"},
    {'E', 0, 10, 3, 0.0, " 0.000E+00"},
    {'E', 0, 10, 3, -0.0, "-0.000E+00"},
    {'E', 1, 10, 3, 0.0, " 0.000E+00"},
    {'S', 0, 10, 3, -0.0, "-0.000E+00"},
    // Exponents of three digits lose their letter; beyond that, asterisks.
    {'E', 1, 8, 2, 1e-120, "1.00-120"},
    {'E', 0, 10, 3, 1e100, " 0.100+101"},
    {'E', 0, 10, 2, 1e-100, "  0.10E-99"},
    {'E', 1, 10, 2, 1e-100, "  1.00-100"},
    {'E', 1, 9, 2, 1e-99, " 1.00E-99"},
    {'S', 0, 9, 2, std::numeric_limits<double>::max(), " 1.80+308"},
    {'S', 0, 10, 2, std::numeric_limits<double>::min(), "  2.23-308"},
    {'S', 0, 10, 3, std::numeric_limits<double>::denorm_min(), " 4.941-324"},
    {'F', 0, 10, 4, 1e300, "**********"},
    {'S', 0, 60, 45, 1.0 / 3.0, "         3.333333333333333148296162562473909929394721985E-01"},
    // Infinity and NaN.
    {'F', 0, 8, 1, kInf, "Infinity"},
    {'F', 0, 7, 1, kInf, "    Inf"},
    {'F', 0, 9, 1, -kInf, "-Infinity"},
    {'S', 0, 8, 2, -kInf, "    -Inf"},
    {'F', 0, 3, 1, -kInf, "***"},
    {'E', 0, 3, 1, std::nan(""), "NaN"},
    {'F', 0, 2, 1, std::nan(""), "**"},
};

TEST(Fields, RealFieldsMatchTheNotation) {
    for (const auto& c : kReal)
        EXPECT_EQ(put(c), c.expected) << c.kind << (c.scale ? " after 1P " : " ") << c.w << '.'
                                      << c.d << " of " << c.v;
}

TEST(Fields, IntegerLogicalTextAndBlankFields) {
    struct IntCase { std::int64_t v; int w; const char* expected; };
    const IntCase ints[] = {{42, 8, "      42"},   {-12, 3, "-12"},  {-123, 3, "***"},
                            {1234, 3, "***"},     {0, 1, "0"},      {20000, 6, " 20000"},
                            {std::numeric_limits<std::int64_t>::min(), 20, "-9223372036854775808"}};
    for (const auto& c : ints) {
        std::string s;
        lf::putI(s, c.v, c.w);
        EXPECT_EQ(s, c.expected) << "I" << c.w << " of " << c.v;
    }

    std::string s;
    lf::putL(s, true, 8);
    lf::putL(s, false, 1);
    EXPECT_EQ(s, "       TF");

    // A longer text keeps its leftmost characters, a shorter one is right-justified.
    s.clear();
    lf::putA(s, "abcd", 2);
    lf::putA(s, "abc", 5);
    lf::putA(s, "whole", 0);
    lf::putX(s, 3);
    EXPECT_EQ(s, "ab  abcwhole   ");

    const std::string title = "A grid of the lithosphere";
    s.clear();
    lf::putA(s, title, 80);
    EXPECT_EQ(s, std::string(80 - title.size(), ' ') + title);
}

// Appending never disturbs what the record already holds, and the scale factor,
// once set, holds for the later exponent fields but never scales a fixed field.
TEST(Fields, RecordKeepsScaleForLaterExponentFieldsOnly) {
    Rec r(" NODE ");
    r.i(5, 6).e(1500.0, 10, 2).p1().e(1500.0, 10, 2).f(1.5, 5, 2).d(1500.0, 10, 2).es(0.5, 9, 1);
    EXPECT_EQ(r.str(), " NODE      5  0.15E+04  1.50E+03 1.50  1.50D+03  5.0E-01");
}

// A record buffer begun again for the next record keeps nothing of the last
// one: neither its text nor its scale factor.
TEST(Fields, RestartedRecordHasNoScaleFactor) {
    Rec r(" ");
    r.p1().e(1500.0, 10, 2);
    r.restart("+").e(1500.0, 10, 2).d(-0.25, 10, 2);
    EXPECT_EQ(r.str(), "+  0.15E+04 -0.25D+00");
    r.p1().restart();
    EXPECT_EQ(std::string_view(r.e(1500.0, 10, 2)), "  0.15E+04");
}

} // namespace
