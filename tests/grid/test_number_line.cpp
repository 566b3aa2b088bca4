/*
 * Drives readNumberLine and splitLRNumber with short texts and checks values, remaining input,
 * screen output and exceptions. The input passes through unit 2 of a TestIo, and readNumberLine
 * also gets unit 6, the channel whose text is compared through screen(). Two outcomes are kept
 * apart: a line with no usable number ends in FatalStop with a message, while a token that is
 * counted but cannot be converted, or the end of the file, ends in IoError.
 */
#include "grid/number_line.h"

#include <gtest/gtest.h>

#include "common/run_errors.h"
#include "common/stop.h"
#include "support/test_io.h"

namespace lf {
namespace {

TEST(ReadNumberLine, TakesUpToNNumbersAndZeroesTheRest) {
    struct Case { const char* line; double expect[5]; };
    const Case cases[] = {
        {"12 45.5 -30", {12, 45.5, -30, 0, 0}},
        {"1 2 3 4 5 6 7", {1, 2, 3, 4, 5}},
        {"12,45.5,-30", {12, 45.5, -30, 0, 0}},
        {"12 45.5 word 7", {12, 45.5, 0, 0, 0}},
        {"12 45.5abc", {12, 0, 0, 0, 0}},       // the scan stops inside 45.5abc
        {"1.0E-3 +2.5d+02 .5", {1e-3, 250, 0.5, 0, 0}},
        {"7 1.2.3", {7, 0, 0, 0, 0}},
        {"7 5-3", {7, 0, 0, 0, 0}},
        {"1 2 / 3", {1, 2, -9, 0, 0}},          // value 3 keeps its earlier content
    };
    for (const auto& c : cases) {
        test::TestIo t;
        t.input(2, std::string(c.line) + "\nnext\n");
        // The fill of -9 separates a slot set to zero from one left alone. For "1 2 / 3" slots 4
        // and 5 become 0, yet slot 3 stays -9 because the slash ends the reading before it.
        double v[5] = {-9, -9, -9, -9, -9};
        readNumberLine(inputUnit(t.io, 2), {t.io, 6}, 5, v);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i], c.expect[i]) << c.line << " value " << i + 1;
        std::string_view rest;
        ASSERT_TRUE(nextLine(inputUnit(t.io, 2), rest));
        EXPECT_EQ(rest, "next");   // exactly one line consumed
    }
}

TEST(ReadNumberLine, ALineWithoutNumbersStopsWithTheMessage) {
    for (const char* line : {"", "just words", "12\t45", "45abc"}) {
        // The newline is the keyboard's answer to the "Press [Enter].." prompt that follows the
        // message.
        test::TestIo t("\n");
        t.input(2, std::string(line) + "\n");
        double v[5];
        EXPECT_THROW(readNumberLine(inputUnit(t.io, 2), {t.io, 6}, 5, v), FatalStop) << line;
        std::string shown(line);
        // The message echoes the line at the full scan width, so the expected text is padded with
        // blanks to 132 columns.
        shown.resize(132, ' ');
        EXPECT_EQ(t.screen(),
                  "\nERR0R: A LINE OF PARAMETER INPUT WHICH WAS SUPPOSED TO CONTAIN 1~ 5 NUMBERS"
                  "\nCOULD NOT BE INTERPRETED.  LINE FOLLOWS:\n" + shown + "\nPress [Enter]..");
    }
}

TEST(ReadNumberLine, OnlyTheFirst132ColumnsAreScanned) {
    test::TestIo t;
    // The 131 blanks put "1" in column 132 and "2" in column 134, so the second number is out of
    // reach and its slot is zeroed.
    t.input(2, std::string(131, ' ') + "1 2\n");
    double v[2] = {-1, -1};
    readNumberLine(inputUnit(t.io, 2), {t.io, 6}, 2, v);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 0);
}

TEST(ReadNumberLine, EndOfFileAndUnconvertibleTokensAreRunTimeErrors) {
    test::TestIo t;
    t.input(2, "1e\n");
    double v[2];
    EXPECT_THROW(readNumberLine(inputUnit(t.io, 2), {t.io, 6}, 2, v), IoError);   // counted, but not a number
    EXPECT_THROW(readNumberLine(inputUnit(t.io, 2), {t.io, 6}, 2, v), IoError);   // end of file
}

TEST(SplitLRNumber, SplitsOffTheFirstCapitalLR) {
    struct Case { const char* line; int lr; const char* shortLine; };
    const Case cases[] = {
        {"       1       1       2       3 LR       4", 4, "       1       1       2       3 "},
        {"       1       1       2       3", 0, "       1       1       2       3"},
        {"       1       1       2       3 LR", 0, "       1       1       2       3 "},
        {"       1       1       2       3 lr 4", 0, "       1       1       2       3 lr 4"},
        {"LR-2 tail", -2, ""},
    };
    test::TestIo t;
    t.input(2, "");
    const InputUnit& u = inputUnit(t.io, 2);
    for (const auto& c : cases) {
        std::string line(c.line);
        line.resize(80, ' ');
        // Starting from 99 shows that a missing or blank LR number really writes 0.
        int lr = 99;
        std::string shortLine;
        splitLRNumber(line, lr, shortLine, u);
        EXPECT_EQ(lr, c.lr) << c.line;
        std::string expect(c.shortLine);
        expect.resize(80, ' ');
        EXPECT_EQ(shortLine, expect) << c.line;
    }
    std::string bad("       1 LR abc");
    bad.resize(80, ' ');
    int lr = 0;
    std::string shortLine;
    EXPECT_THROW(splitLRNumber(bad, lr, shortLine, u), IoError);
}

} // namespace
} // namespace lf
