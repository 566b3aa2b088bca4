// Labels of DatasetReaderRunTest.*: e2e
#include "datasets/text_dataset_reader.h"
#include "datasets/mantle_kind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/run_errors.h"
#include "lib/dataset_generator.h"
#include "support/small_case.h"
#include "support/test_io.h"

namespace lf {
namespace {

DataGrid readText(test::TestIo& t, const std::string& text, int unit = 3) {
    t.input(unit, text);
    return readDataGrid(t.io, unit);
}

// The header lines and "n*1.5" for the n values they call for, so that any
// count can be tested without writing every value.
std::string withValues(const std::string& line1, const std::string& line2, long n) {
    return line1 + "\n" + line2 + "\n" + (n > 0 ? std::to_string(n) + "*1.5\n" : "");
}

TEST(DatasetReaderTest, CountsFromTheHeaders) {
    struct Case {
        const char* line1;
        const char* line2;
        int nLon, nLat;
    };
    const std::vector<Case> cases = {
        {"-180 0.5 180", "-90 0.5 90", 721, 361},   // half-degree global grid
        {"0 0.3 1", "0 1 1", 4, 2},                 // truncate(1/0.3 + 1.5) = 4
        {"0 1 0", "5 1 5", 1, 1},
        {"0 1 0.4999", "0 1 0.5", 1, 2},            // 1.9999 and exactly 2.0
        {"-180 0.03333333333333333 180", "0 1 0", 10801, 1},   // two minutes of arc
        {"0 -0.5 -10", "0 1 1", 21, 2},             // a negative spacing, as it stands
        {"10 1 0", "0 1 1", 0, 2},                  // last below first: -8.5, no columns
        {"0 1 -0.6", "0 1 1", 0, 2},                // 0.9: no columns
        {"0 1 2147483645", "0 1 -5", 2147483646, 0}, // the largest counts fit, when no values are needed
    };
    for (const Case& c : cases) {
        test::TestIo t;
        const long n = static_cast<long>(std::max(c.nLon, 0)) * std::max(c.nLat, 0);
        const DataGrid g = readText(t, withValues(c.line1, c.line2, n));
        EXPECT_EQ(g.nLon, c.nLon) << c.line1;
        EXPECT_EQ(g.nLat, c.nLat) << c.line2;
        EXPECT_EQ(g.count(), static_cast<std::size_t>(n)) << c.line1;
        if (n > 0) {
            EXPECT_EQ(g.value(g.nLat, g.nLon), 1.5) << c.line1;
        }
    }
}

TEST(DatasetReaderTest, HeaderLayoutsReadTheSame) {
    const std::string values = "1 2 3\n4 5 6\n";
    const std::vector<std::string> headers = {
        "-1 1 1\n10 2 12\n",
        "-1\n1\n1\n10\n2\n12\n",                          // one number to a line
        "-1, 1 1 degrees east\n10 2\n12 north, ignored 7 8\n",   // text after the third number
        "  -1.0E0 1D0 +1\n\n10,2,12\n",                   // forms, blank line
    };
    for (const std::string& h : headers) {
        test::TestIo t;
        const DataGrid g = readText(t, h + values);
        EXPECT_EQ(g.lonMin, -1) << h;
        EXPECT_EQ(g.dLon, 1) << h;
        EXPECT_EQ(g.lonMax, 1) << h;
        EXPECT_EQ(g.latMin, 10) << h;
        EXPECT_EQ(g.dLat, 2) << h;
        EXPECT_EQ(g.latMax, 12) << h;
        ASSERT_EQ(g.nLon, 3) << h;
        ASSERT_EQ(g.nLat, 2) << h;
        EXPECT_EQ(g.value(1, 1), 1) << h;   // row 1 is the northern edge, as it comes first
        EXPECT_EQ(g.value(1, 3), 3) << h;
        EXPECT_EQ(g.value(2, 1), 4) << h;
        EXPECT_EQ(g.value(2, 3), 6) << h;
        EXPECT_EQ(g.unit, 3);
        EXPECT_EQ(g.file, t.io.env.fortVars["FORT3"]);
    }
}

TEST(DatasetReaderTest, ValuesRowByRowWhateverTheirLayout) {
    // The same grid with rows starting lines, values running on across rows,
    // and several rows to a line.
    tools::DatasetRequest r;
    r.kind = tools::DatasetKind::Elevation;
    r.lonMin = -30, r.dLon = 2.5, r.lonMax = 30;
    r.latMin = -20, r.dLat = 2.5, r.latMax = 40;
    std::vector<DataGrid> grids;
    for (const auto& [perLine, rowsStart] : {std::pair{10, true}, std::pair{7, false}, std::pair{100, false}}) {
        r.valuesPerLine = perLine;
        r.rowsStartLines = rowsStart;
        test::TestIo t;
        grids.push_back(readText(t, tools::datasetText(r)));
    }
    const DataGrid& g = grids[0];
    ASSERT_EQ(g.nLon, 25);
    ASSERT_EQ(g.nLat, 25);
    for (const DataGrid& other : grids) {
        ASSERT_EQ(other.count(), g.count());
        for (std::size_t i = 0; i < g.count(); ++i) ASSERT_EQ(other.valueAt(i), g.valueAt(i)) << i;
    }
    // Row i lies at latMax - (i-1) dLat, column j at lonMin + (j-1) dLon;
    // elevations are written in whole metres.
    for (int i : {1, 7, 25})
        for (int j : {1, 13, 25}) {
            const double want = tools::datasetValue(r.kind, r.lonMin + (j - 1) * r.dLon, r.latMax - (i - 1) * r.dLat);
            EXPECT_NEAR(g.value(i, j), want, 0.5) << i << "," << j;
        }
}

TEST(DatasetReaderTest, AFileOfManyBlocks) {
    // About 400000 values in 2.6 MB of text: tokens cross the unit's block
    // boundaries. Every value is checked against the text itself.
    tools::DatasetRequest r;
    r.kind = tools::DatasetKind::HeatFlow;
    r.dLon = r.dLat = 0.4;
    r.valuesPerLine = 13;
    const std::string text = tools::datasetText(r);
    test::TestIo t;
    const DataGrid g = readText(t, text);
    ASSERT_EQ(g.nLon, 901);
    ASSERT_EQ(g.nLat, 451);
    std::size_t i = 0, pos = 0;
    for (int line = 0; line < 2; ++line) pos = text.find('\n', pos) + 1;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\n')) ++pos;
        if (pos == text.size()) break;
        double v = 0;
        const auto res = std::from_chars(text.data() + pos, text.data() + text.size(), v);
        ASSERT_EQ(g.valueAt(i), v) << "value " << i;
        ++i;
        pos = static_cast<std::size_t>(res.ptr - text.data());
    }
    EXPECT_EQ(i, g.count());
}

TEST(DatasetReaderTest, NullsAndAnEarlySlashLeaveZeros) {
    test::TestIo t;
    const DataGrid g = readText(t, "0 1 2\n0 1 1\n1,,3\n4 / 9 9\n");
    ASSERT_EQ(g.count(), 6u);
    const std::vector<double> want = {1, 0, 3, 4, 0, 0};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(g.valueAt(i), want[i]) << i;
}

TEST(DatasetReaderTest, ValuesHeldInTheNarrowestTypeThatHoldsThemExactly) {
    struct Case {
        const char* what;
        std::string values;
        ValueType type;
        std::vector<double> want;
    };
    const std::vector<Case> cases = {
        {"whole metres", "-10994 8848 0\n-1 16777216 2\n", ValueType::Float32, {-10994, 8848, 0, -1, 16777216, 2}},
        {"halves and a null", "0.5 -0.25,,\n1e3 7 /\n", ValueType::Float32, {0.5, -0.25, 0, 1000, 7, 0}},
        {"heat-flow", "0.065 0.1 0.03\n0.05 0.07 0.09\n", ValueType::Float64, {0.065, 0.1, 0.03, 0.05, 0.07, 0.09}},
        {"one value beyond float", "1 2 3\n4 5 16777217\n", ValueType::Float64, {1, 2, 3, 4, 5, 16777217}},
    };
    for (const Case& c : cases) {
        test::TestIo t;
        const DataGrid g = readText(t, "0 1 2\n0 1 1\n" + c.values);
        EXPECT_EQ(g.values.type, c.type) << c.what;
        ASSERT_EQ(g.count(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(g.valueAt(i), c.want[i]) << c.what << " " << i;
    }
    // The generated elevations are whole metres, the heat-flows are not.
    for (const auto& [kind, type] : {std::pair{tools::DatasetKind::Elevation, ValueType::Float32},
                                     std::pair{tools::DatasetKind::HeatFlow, ValueType::Float64}}) {
        tools::DatasetRequest r;
        r.kind = kind;
        r.dLon = r.dLat = 2;
        test::TestIo t;
        EXPECT_EQ(readText(t, tools::datasetText(r)).values.type, type);
    }
}

TEST(DatasetReaderTest, RunTimeErrorsNameTheUnitTheFileAndWhere) {
    struct Case {
        const char* what;
        std::string text;
        std::string message;   // the error's text, or a part of it
    };
    const std::vector<Case> cases = {
        {"empty", "", "header line 1: end of file"},
        {"one header", "0 1 3\n", "header line 2: end of file"},
        {"text in a header", "0 1 x\n0 1 1\n", "header line 1: "},
        {"ends early", "0 1 3\n0 1 1\n1 2 3 4 5\n", "end of file after 5 of 8 values"},
        {"a token that is not a number", "0 1 3\n0 1 1\n1 2 3 4 5 abc 7 8\n",
         "value 6 of 8 (row 2, column 2) is not a number: \"abc\""},
        {"NaN", "0 1 3\n0 1 1\n1 2 3 NaN 5 6 7 8\n", "value 4 of 8 (row 1, column 4) is not a number: \"NaN\""},
        {"Inf", "0 1 3\n0 1 1\n1 2 3 4 5 6 7 -Inf\n", "value 8 of 8 (row 2, column 4) is not a number: \"-Inf\""},
        {"too large", "0 1 3\n0 1 1\n1 2 3 4 5 6 7 1e999\n", "value 8 of 8 (row 2, column 4) is not a number"},
        // A long token is quoted in its first 80 characters and an ellipsis, in
        // a header too.
        {"a token of 3 MB", "0 1 3\n0 1 1\n1 2 " + std::string(3u << 20, 'x') + " 4\n",
         "value 3 of 8 (row 1, column 3) is not a number: \"" + std::string(80, 'x') + "...\""},
        {"a token of 81 characters in a header", "0 1 " + std::string(81, '7') + "x\n0 1 1\n",
         "\"" + std::string(80, '7') + "...\""},
        {"a token of 80 characters", "0 1 3\n0 1 1\n" + std::string(80, 'y') + "\n",
         "is not a number: \"" + std::string(80, 'y') + "\""},
        {"zero spacing", "0 0 10\n0 1 1\n", "header line 1 (0, 0, 10): the spacing must be a finite number other than 0"},
        {"zero row spacing", "0 1 3\n5 -0.0 5\n", "header line 2 (5, -0, 5): the spacing must be"},
        {"a spacing too small for a double", "0 1e-320 10\n0 1 1\n", "header line 1 (0, 0, 10): the spacing"},
        {"too many columns", "0 1e-9 10\n0 1 1\n", "header line 1 (0, 1e-09, 10) gives more columns than a grid can hold"},
        {"one column too many", "0 1 2147483647\n0 1 -5\n", "gives more columns than a grid can hold"},
        {"too many rows", "0 1 1\n-90 1e-300 90\n", "header line 2 (-90, 1e-300, 90) gives more rows"},
        {"a span beyond the doubles", "-1.7e308 1e300 1.7e308\n0 1 1\n", "header line 1 (-1.7e+308, 1e+300, 1.7e+308): the span"},
        {"a size that overflows", "0 1 2147483640\n0 1 2147483640\n",
         "cannot allocate 2147483641 x 2147483641 values: the size overflows"},
    };
    for (const Case& c : cases) {
        test::TestIo t;
        t.input(11, c.text);
        try {
            readDataGrid(t.io, 11);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const IoError& e) {
            EXPECT_EQ(e.unit, 11) << c.what;
            EXPECT_EQ(e.file, t.io.env.fortVars["FORT11"]) << c.what;
            EXPECT_NE(e.what_.find(c.message), std::string::npos) << c.what << ": " << e.what_.substr(0, 300);
            EXPECT_LT(e.what_.size(), 300u) << c.what;
        }
    }
}

TEST(DatasetReaderTest, AnArrayTooLargeForMemoryIsARunTimeError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stops the process instead of failing the allocation";
#endif
    test::TestIo t;
    t.input(3, "0 1 1e9\n0 1 1e9\n");   // 10^18 values, 8 * 10^18 bytes: no overflow, no memory
    try {
        readDataGrid(t.io, 3);
        ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.unit, 3);
        EXPECT_EQ(e.what_, "cannot allocate 1000000001 x 1000000001 values (8000000016000000008 bytes)");
    }
}

TEST(DatasetReaderTest, MissingFileIsARunTimeError) {
    test::TestIo t({}, {{"FORT12", "/nonexistent/mantle.grd"}});
    EXPECT_THROW(readDataGrid(t.io, 12), IoError);
}

DataGrid gridOf(const std::vector<double>& v, int nLon) {
    DataGrid g;
    g.nLon = nLon;
    g.nLat = nLon > 0 ? static_cast<int>(v.size()) / nLon : 0;
    g.values = lf::zeroedDataValues(lf::ValueType::Float64, v.size());
    std::copy(v.begin(), v.end(), g.values.float64());
    return g;
}

TEST(DatasetReaderTest, KindOfTheMantleGrid) {
    struct Case {
        const char* what;
        std::vector<double> values;
        int nLon;
        int kind;
    };
    const std::vector<Case> cases = {
        {"travel-time anomalies", {0.5, -3.2, 4.1, 1.0}, 2, 1},
        {"boundary depths", {90000, 40000, 140000, 60000}, 2, 2},
        {"a span of exactly 100", {7, 107}, 2, 2},
        {"a span just below 100", {0, 99.99999999}, 2, 1},
        {"the first value is the largest", {100, 50, 0.5, 20}, 2, 1},
        {"negative depths", {-50, 50}, 2, 2},
        {"the widest span of doubles", {-1.7976931348623157e308, 1.7976931348623157e308}, 2, 2},
        {"one value", {123456}, 1, 1},
        {"no values", {}, 0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(mantleKindNumber(mantleGridKindOf(gridOf(c.values, c.nLon))), c.kind) << c.what;

    // The generator's two kinds of mantle data, as read from their files.
    for (const auto kind : {tools::DatasetKind::MantleTravelTime, tools::DatasetKind::MantleBoundaryDepth}) {
        tools::DatasetRequest r;
        r.kind = kind;
        r.dLon = r.dLat = 5;
        test::TestIo t;
        const DataGrid g = readText(t, tools::datasetText(r), 12);
        EXPECT_EQ(mantleKindNumber(mantleGridKindOf(g)), kind == tools::DatasetKind::MantleTravelTime ? 1 : 2);
    }
}

// The run traps overflow, invalid operations and division by zero: headers
// and values at the limits of the doubles must give errors or counts, never
// a trapped fault (the process would die with SIGFPE). Runs under the traps;
// exits 0 when every case gives what it should.
[[noreturn]] void readExtremesUnderTraps() {
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    const std::vector<std::string> refused = {
        "0 0 1\n0 1 1\n", "-1e308 1e-300 1e308\n0 1 1\n", "-1.7e308 1e300 1.7e308\n0 1 1\n",
        "1e308 -1e-308 -1e308\n0 1 1\n", "0 1e-300 1e10\n0 1 1\n", "0 1 1\n0 1 1\n1 2 3 1e400\n", "0 1 1e400\n0 1 1\n"};
    for (const std::string& text : refused) {
        test::TestIo t;
        t.input(3, text);
        try {
            readDataGrid(t.io, 3);
            std::exit(1);
        } catch (const IoError&) {
        }
    }
    test::TestIo t;
    t.input(3, "1e308 1 -1e308\n0 1 1\n");   // a negative count far beyond the 32-bit range
    const DataGrid g = readDataGrid(t.io, 3);
    constexpr double big = 1.7976931348623157e308;
    const bool kindsRight = mantleKindNumber(mantleGridKindOf(gridOf({-big, big}, 2))) == 2 &&
                            mantleKindNumber(mantleGridKindOf(gridOf({-big, 50}, 2))) == 2 &&
                            mantleKindNumber(mantleGridKindOf(gridOf({-50, big}, 2))) == 2;
    std::exit(g.nLon == 0 && kindsRight ? 0 : 1);
}

TEST(DatasetReaderDeathTest, ExtremeHeadersAndValuesNeverTrap) {
    EXPECT_EXIT(readExtremesUnderTraps(), ::testing::ExitedWithCode(0), "");
}

// The text of a dataset with its k-th value (0-based) replaced by token.
std::string withValueReplaced(const std::string& text, std::size_t k, const std::string& token) {
    std::size_t at = text.find('\n', text.find('\n') + 1) + 1;
    for (std::size_t i = 0;; ++i) {
        at = text.find_first_not_of(" \n", at);
        if (i == k) break;
        at = text.find_first_of(" \n", at);
    }
    const std::size_t end = text.find_first_of(" \n", at);
    return text.substr(0, at) + token + text.substr(end);
}

struct NotANumberCase {
    const char* token;
    std::size_t k;   // 0-based
    const char* where;
};
// Inside a line, first and last on a line, and the last value of the file.
const std::vector<NotANumberCase> notANumberCases = {
    {"NaN", 40, "value 41 of 703 (row 2, column 4)"},
    {"nan", 0, "value 1 of 703 (row 1, column 1)"},
    {"-nan", 36, "value 37 of 703 (row 1, column 37)"},
    {"nan(1)", 702, "value 703 of 703 (row 19, column 37)"},
};

// Exits with the number of NaN texts that did not give the run-time error
// with the value's number, row and column.
[[noreturn]] void readNotANumberUnderTraps() {
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    const std::string text = test::globalDataset(10.0, [](double lon, double lat) { return lon * 100 + lat; });
    int failures = 0;
    for (const NotANumberCase& c : notANumberCases) {
        test::TestIo t;
        t.input(4, withValueReplaced(text, c.k, c.token));
        try {
            readDataGrid(t.io, 4);
            ++failures;
        } catch (const IoError& e) {
            if (e.unit != 4 || e.what_ != std::string(c.where) + " is not a number: \"" + c.token + "\"") ++failures;
        }
    }
    std::exit(failures);
}

TEST(DatasetReaderDeathTest, NotANumberIsARunTimeErrorUnderTheTraps) {
    EXPECT_EXIT(readNotANumberUnderTraps(), ::testing::ExitedWithCode(0), "");
}

// A token of a dataset holds any byte but a separator, NUL among them; its
// quoting in the one-line error shows each byte a terminal would act on by
// its escape, and a quote in it cannot end the quoting.
TEST(DatasetReaderTest, ATokenIsQuotedWithEscapesInTheRunTimeError) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> tokens[] = {
        {"1\0" "2"s, "1\\x002"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"3\"4", "3\\\"4"},
        {"5\\n6", "5\\\\n6"},
        {"7\xff", "7\\xff"},
        {"\xc3\xa9", "\xc3\xa9"},
    };
    const std::string text = test::globalDataset(10.0, [](double lon, double lat) { return lon * 100 + lat; });
    for (const auto& [token, shown] : tokens) {
        SCOPED_TRACE(shown);
        test::TestIo t;
        t.input(4, withValueReplaced(text, 40, token));
        try {
            readDataGrid(t.io, 4);
            ADD_FAILURE() << "not refused";
        } catch (const IoError& e) {
            EXPECT_EQ(e.what_, "value 41 of 703 (row 2, column 4) is not a number: \"" + shown + "\"");
        }
    }
}

TEST(DatasetReaderRunTest, NotANumberEndsTheRunWithTheRunTimeError) {
    for (const NotANumberCase& c : notANumberCases) {
        test::TempDir dir;
        test::SmallCase run = test::writeSmallCase(dir);
        run.elevation = dir.write("nan.grd", withValueReplaced(test::readFile(run.elevation), c.k, c.token));
        const test::ExeResult r = test::runExe(run.args(), {}, "\n\n\n\n");
        EXPECT_EQ(r.status, 2) << c.token << ": " << r.err;
        EXPECT_EQ(r.err, "lithfill2023: run-time error on unit 3 (file \"" + run.elevation + "\"): " + c.where +
                             " is not a number: \"" + c.token + "\"\n")
            << c.token;
    }
}

} // namespace
} // namespace lf
