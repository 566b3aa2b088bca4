/*
 * Feeds short texts to the free-format reader and checks both the stored targets and the refusals.
 * readFree draws on a connected input unit, so successive calls in one test depend on where the
 * previous read stopped, while readFreeText takes its characters from a string. parseReal and
 * parseInt are tried directly on single tokens, where a refusal is a false return instead of an
 * IoError.
 */
#include "common/free_format.h"

#include <cfenv>
#include <gtest/gtest.h>

#include "common/run_errors.h"
#include "support/test_io.h"

namespace lf {
namespace {

struct FreeFormatTest : ::testing::Test {
    test::TestIo t;
    InputUnit& unit(const std::string& text) {
        t.input(7, text);
        return inputUnit(t.io, 7);
    }
};

TEST_F(FreeFormatTest, ValuesSpanLinesAndTheRestOfTheLastLineIsIgnored) {
    InputUnit& u = unit("1 2\n\n 3, 4 ignored words\n5\n");
    double a = 0, b = 0, c = 0;
    int d = 0;
    readFree(u, {a, b, c, d});
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(d, 4);
    double e = 0;
    readFree(u, {e});   // starts on the next line
    EXPECT_EQ(e, 5);
}

TEST_F(FreeFormatTest, SlashAndNullValuesLeaveTargetsUnchanged) {
    // The reads below consume this text in order. The first stops at the slash, so 7 and 8 are
    // dropped with the rest of that line and the second read begins at the comma before 2.
    InputUnit& u = unit("1 / 7 8\n,2,,4\n9\n,10\n9,\n,10\n3*1.5 2* 6\n");
    double a = -1, b = -1, c = -1;
    readFree(u, {a, b, c});
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, -1);
    double v[4] = {-1, -1, -1, -1};
    readFree(u, {v[0], v[1], v[2], v[3]});
    EXPECT_EQ(v[0], -1);   // a leading comma is a null value
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], -1);
    EXPECT_EQ(v[3], 4);
    double p = -1, q = -1;
    readFree(u, {p, q});   // a comma opening the next line belongs to the value before it
    EXPECT_EQ(p, 9);
    EXPECT_EQ(q, 10);
    p = q = -1;
    readFree(u, {p, q});   // but after the comma of 9, a comma opening the line is a null value
    EXPECT_EQ(p, 9);
    EXPECT_EQ(q, -1);
    double r[6] = {0, 0, 0, -1, -1, 0};
    // The six targets are used up as 3 + 2 + 1: three copies of 1.5, two nulls, then 6. The null
    // positions start at -1, so a zero stored there would show.
    readFree(u, {r[0], r[1], r[2], r[3], r[4], r[5]});
    EXPECT_EQ(r[0], 1.5);
    EXPECT_EQ(r[2], 1.5);
    EXPECT_EQ(r[3], -1);   // 2* gives two null values
    EXPECT_EQ(r[4], -1);
    EXPECT_EQ(r[5], 6);
}

TEST_F(FreeFormatTest, LogicalsIntegersAndExponentForms) {
    InputUnit& u = unit("T .false. .TRUE. f TRUE\n+12 -3 1.5D+02 2.5d-1 -.5E1 7.\n");
    bool l[5] = {};
    readFree(u, {l[0], l[1], l[2], l[3], l[4]});
    EXPECT_TRUE(l[0]);
    EXPECT_FALSE(l[1]);
    EXPECT_TRUE(l[2]);
    EXPECT_FALSE(l[3]);
    EXPECT_TRUE(l[4]);
    int i = 0, j = 0;
    double x = 0, y = 0, z = 0, w = 0;
    readFree(u, {i, j, x, y, z, w});
    EXPECT_EQ(i, 12);
    EXPECT_EQ(j, -3);
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, 0.25);
    EXPECT_EQ(z, -5);
    EXPECT_EQ(w, 7);
}

TEST_F(FreeFormatTest, UnreadableValuesAndEndOfFileAreRunTimeErrorsNamingTheUnit) {
    // The last text holds a value for a but none for b, so the read runs into the end of the file;
    // the empty text runs out before a.
    const char* cases[] = {"12.5\n", "abc\n", "T\n", "1e\n", "nan\n", "inf\n", "1e999\n", "", "1\n"};
    for (const char* text : cases) {
        // A fresh TestIo per text gives unit 2 a new connection, so no case reads on from where an
        // earlier one stopped.
        test::TestIo io;
        io.input(2, text);
        InputUnit& u = inputUnit(io.io, 2);
        int a = 0, b = 0;
        try {
            readFree(u, {a, b});
            ADD_FAILURE() << "accepted: " << text;
        } catch (const IoError& e) {
            EXPECT_EQ(e.unit, 2) << text;
            EXPECT_EQ(e.file, u.path);
        }
    }
}

TEST(ParseReal, AcceptsTheFreeFormatNumbersOnly) {
    struct Case { const char* token; bool ok; double value; };
    // The two ends of the range differ: 1e-400 is below the smallest double and is accepted as 0,
    // while 1e400 is above the largest and is refused.
    const Case cases[] = {
        {"1", true, 1}, {"+2.5", true, 2.5}, {"-.5", true, -0.5}, {"5.", true, 5},
        {"1.0E-3", true, 1e-3}, {"+2.5d+02", true, 250}, {"3D2", true, 300}, {"1e-400", true, 0},
        {".", false, 0}, {"e5", false, 0}, {"1.2.3", false, 0}, {"5-3", false, 0}, {"1e", false, 0},
        {"0x10", false, 0}, {"nan", false, 0}, {"Infinity", false, 0}, {"1e400", false, 0}, {"", false, 0},
        // D exponents of numbers longer than a short copy
        {"-00000000000000000000000000000000000000000000000000000000000000001.5D3", true, -1500}, {"+00000000000000000000000000000000000000000000000000000000000000002.5d-1", true, 0.25},
    };
    for (const auto& c : cases) {
        double v = -99;
        EXPECT_EQ(parseReal(c.token, v), c.ok) << c.token;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.token;
        }
    }
}

TEST(ParseInt, TakesOneOptionalSignOnly) {
    struct Case { const char* token; bool ok; int value; };
    const Case cases[] = {
        {"+12", true, 12}, {"-3", true, -3}, {"2147483647", true, 2147483647},
        {"+-180", false, 0}, {"-+1", false, 0}, {"++1", false, 0}, {"+", false, 0}, {"2147483648", false, 0},
    };
    for (const auto& c : cases) {
        int v = -99;
        EXPECT_EQ(parseInt(c.token, v), c.ok) << c.token;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.token;
        }
    }
}

TEST(ParseReal, TooLargeAndTooSmallNeedNoTrappedArithmetic) {
    // The run traps overflow: a huge number in a file must be refused, not trap.
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    // Starts away from zero, so the last check shows that the tiny value was stored; a negative
    // zero would also compare equal to 0.0.
    double v = -1;
    const bool huge = parseReal("1e400", v);
    const bool tiny = parseReal("-1D-400", v);
    // Results wait in locals until trapping is off again, which keeps the traps away from the
    // checks and from later tests.
    fedisableexcept(FE_ALL_EXCEPT);
    EXPECT_FALSE(huge);
    EXPECT_TRUE(tiny);
    EXPECT_EQ(v, 0.0);
}

TEST(ReadFreeText, RunningPastTheEndOfTheRecordIsAnError) {
    test::TestIo t;
    t.input(2, "x\n");
    const InputUnit& u = inputUnit(t.io, 2);
    int a = 0, b = 0;
    // The values come from the string; the unit's own text is x, which no integer target could
    // take.
    readFreeText("  4, 5 rest", u, {a, b});
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 5);
    EXPECT_THROW(readFreeText("  4", u, {a, b}), IoError);
}

} // namespace
} // namespace lf
