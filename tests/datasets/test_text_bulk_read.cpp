#include "datasets/text_bulk_read.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/free_format.h"
#include "common/fp_mode.h"
#include "common/run_errors.h"
#include "datasets/dataset_notes.h"
#include "datasets/text_read_threads.h"
#include "support/test_io.h"
#include "sys/worker_pool.h"

namespace lf {
namespace {

constexpr double unset = -7777.25;   // what the targets hold before a read

// What one read of n reals gave: every target as a bit pattern (so that -0
// and 0, or a value and its neighbour, differ), whether it succeeded, and
// the line that a line reader gets next (the read's end in the text).
struct Outcome {
    std::vector<std::uint64_t> bits;
    bool ok = false;
    std::string next;
    long lineNumber = 0;
    BulkReadResult result;   // the bulk reader's own report
};

std::string nextLineOf(InputUnit& u) {
    std::string_view line;
    return nextLine(u, line) ? std::string(line) : std::string("<end of file>");
}

std::vector<std::uint64_t> bitsOf(const std::vector<double>& v) {
    std::vector<std::uint64_t> b(v.size());
    if (!v.empty()) std::memcpy(b.data(), v.data(), v.size() * sizeof(double));
    return b;
}

// The text is read after a first line "header", so that the read starts where
// a line reader has left the unit.
Outcome bulkRead(const std::string& text, std::size_t n) {
    test::TestIo t;
    t.input(3, "header\n" + text);
    InputUnit& u = inputUnit(t.io, 3);
    std::string_view header;
    nextLine(u, header);
    std::vector<double> v(n, unset);
    Outcome o;
    o.result = readFreeReals(u, v.data(), n);
    o.ok = o.result.status == BulkReadResult::Ok;
    o.lineNumber = u.lineNumber;
    if (o.ok) o.next = nextLineOf(u);
    o.bits = bitsOf(v);
    return o;
}

// The same read by the general free-format reader.
Outcome generalRead(const std::string& text, std::size_t n) {
    test::TestIo t;
    t.input(3, "header\n" + text);
    InputUnit& u = inputUnit(t.io, 3);
    std::string_view header;
    nextLine(u, header);
    std::vector<double> v(n, unset);
    std::vector<FreeTarget> targets;
    for (double& x : v) targets.emplace_back(x);
    Outcome o;
    try {
        readFree(u, targets);
        o.ok = true;
        o.lineNumber = u.lineNumber;
        o.next = nextLineOf(u);
    } catch (const IoError&) {
        o.ok = false;
    }
    o.bits = bitsOf(v);
    return o;
}

void expectSameAsGeneral(const std::string& text, std::size_t n, const std::string& what) {
    const Outcome b = bulkRead(text, n), g = generalRead(text, n);
    EXPECT_EQ(b.ok, g.ok) << what;
    EXPECT_EQ(b.bits, g.bits) << what;
    if (b.ok && g.ok) {
        EXPECT_EQ(b.next, g.next) << what;
        EXPECT_EQ(b.lineNumber, g.lineNumber) << what;
    }
}

TEST(BulkRealsTest, AgreesWithTheGeneralReaderOnEveryForm) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t n;
    };
    const std::vector<Case> cases = {
        {"three to a line", "1 2 3\nnext\n", 3},
        {"spread over lines, blank lines between", "1\n\n  2,\n3 rest of line\nnext\n", 3},
        {"several reads' worth on one line", "1 2 3 4 5\nnext\n", 2},
        {"every number form", "+1.5 -2.5d2 3E-2 .5 5. 1D+3 -0 0.000 7e0 1.e1 +.25 12345678901234567890\nn\n", 12},
        {"long mantissas and large exponents", "0.1000000000000000055511151231257827 9007199254740993 1e22 1e23 4.5e-300\nn\n", 5},
        {"too small is zero, denormals too", "1e-400 -1e-400 4.9e-324 -2.2e-310 1d-330\nn\n", 5},
        {"a null between two commas", "1,,3\nnext\n", 3},
        {"a leading comma is a null", ",2,3\nnext\n", 3},
        {"blanks around commas", "1 , , 3\nnext\n", 3},
        {"a comma opening the next line belongs to the value before", "1\n,2\nnext\n", 2},
        {"after a comma, a comma opening the line is a null", "1,\n,3\nnext\n", 3},
        {"nulls to the last value end the read", "1,,\nnext\n", 3},
        {"a slash ends the read", "1 2 / 4 5\nnext\n", 5},
        {"a slash right after a comma", "1,2,/\nnext\n", 4},
        {"a slash on a later line", "1\n2\n/\nnext\n", 3},
        {"a slash glued to a value", "1 2/ 3\nnext\n", 3},
        {"repeat counts", "3*7 2* 9\nnext\n", 6},
        {"a repeat glued to a comma", "2*1.5,3\nnext\n", 3},
        {"a repeat of nulls then a comma", "2*,4\nnext\n", 3},
        {"a repeat past the last value", "5*2\nnext\n", 3},
        {"a repeat with a D exponent", "2*-1.25D-1 1\nn\n", 3},
        {"tabs and carriage returns", "1\t2\r\n3\r\nnext\r\n", 3},
        {"the last line without a line end", "1 2 3", 3},
        {"a value ending the file", "1 2\n3", 3},
        // Errors: the values before the bad token are read, the rest unchanged.
        {"text", "1 abc 3\n", 3},
        {"nan", "1 2 nan\n", 3},
        {"inf", "1 inf\n", 2},
        {"infinity", "-infinity\n", 1},
        {"too large", "1 1e400 2\n", 3},
        {"too large, D exponent", "1 -1.0D309\n", 2},
        {"two points", "1.2.3\n", 1},
        {"a sign alone", "- 1\n", 2},
        {"an exponent without digits", "1e+ 2\n", 2},
        {"a sign inside", "1+2\n", 1},
        {"a zero repeat", "0*5\n", 1},
        {"a signed repeat", "-3*1\n", 3},
        {"a repeat of text", "3*abc\n", 3},
        {"a repeat too large for an int", "99999999999*1\n", 3},
        {"a hexadecimal number", "0x10\n", 1},
        {"end of file", "1 2\n", 3},
        {"end of file after a null", "1,,\n", 4},
        {"an empty file", "", 2},
    };
    for (const Case& c : cases) expectSameAsGeneral(c.text, c.n, c.what);
}

TEST(BulkRealsTest, ReportsWhereItStopped) {
    struct Case {
        std::string text;
        std::size_t n;
        BulkReadResult::Status status;
        std::size_t read;
        std::string token;
    };
    const std::vector<Case> cases = {
        {"1 2 3\n", 3, BulkReadResult::Ok, 3, ""},
        {"1 / 3\n", 3, BulkReadResult::Ok, 3, ""},   // the values left by the slash count as read
        {"1 abc 3\n", 3, BulkReadResult::BadToken, 1, "abc"},
        {"1,,nan\n", 3, BulkReadResult::BadToken, 2, "nan"},
        {"2*1 3*x\n", 6, BulkReadResult::BadToken, 2, "3*x"},
        {"1 2\n3\n", 5, BulkReadResult::EndOfFile, 3, ""},
        {"", 1, BulkReadResult::EndOfFile, 0, ""},
    };
    for (const Case& c : cases) {
        const Outcome o = bulkRead(c.text, c.n);
        EXPECT_EQ(o.result.status, c.status) << c.text;
        EXPECT_EQ(o.result.read, c.read) << c.text;
        EXPECT_EQ(o.result.token, c.token) << c.text;
    }
}

TEST(BulkRealsTest, ReadingNoValuesLeavesTheUnitWhereItStands) {
    const Outcome o = bulkRead("abc\n", 0);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.next, "abc");
}

TEST(BulkRealsTest, TokensCrossingTheBlockBoundary) {
    // The unit reads its first block of 1 MiB from the start of the file, so
    // a token placed j bytes before that boundary is cut by it. Blanks fill
    // the block up to a number just before the token.
    constexpr std::size_t block = std::size_t{1} << 20;
    const std::vector<std::string> tokens = {"-12345.678", "1.5D+3",  "+7",  "3*2.5",   "2*",
                                             "4.9e-324",   "1e400", ",,",  "/",       "12345678901234567890"};
    for (const std::string& tok : tokens) {
        for (std::size_t j = 1; j <= tok.size() + 1; ++j) {
            std::string text = "1 -22 333.5\n";
            const std::size_t at = block - std::string("header\n").size() - j;
            text.append(at - text.size() - 6, ' ');
            text += "12345 " + tok + " 9 8 7\nnext line\n";
            // The read ends on the token's line (or at an error there).
            expectSameAsGeneral(text, 6, tok + " cut " + std::to_string(j) + " bytes before the boundary");
        }
    }
}

TEST(BulkRealsTest, TokensLongerThanABlock) {
    // Lines of 3 MiB: the general reader, a line reader, takes no line longer
    // than 1 MiB; the bulk reader reads the values as the general reader
    // reads them from shorter lines.
    const std::string zeros(3u << 20, '0');
    const auto bitsOfValues = [](std::vector<double> v) { return bitsOf(v); };
    struct Case {
        std::string text, what;
        bool ok;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"1 " + zeros + "5 2\nnext\n", "leading zeros", true, {1, 5, 2}},
        {"1 0." + zeros + "5 2\nnext\n", "too small", true, {1, 0, 2}},
        {"1 " + std::string(3u << 20, 'x') + " 2\nnext\n", "text", false, {1, unset, unset}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome b = bulkRead(c.text, 3);
        EXPECT_EQ(b.ok, c.ok);
        EXPECT_EQ(b.bits, bitsOfValues(c.values));
        if (c.ok) {
            EXPECT_EQ(b.next, "next");
        }
        EXPECT_FALSE(generalRead(c.text, 3).ok);
    }
    // Below the line reader's limit both agree on tokens that cross blocks.
    const std::string shorter((1u << 20) - 64, '0');
    expectSameAsGeneral("1 " + shorter + "5 2\nnext\n", 3, "leading zeros within 1 MiB");
}

// A large text, read by one thread and by four: the same values, the same
// end and the same errors, whatever stands where in the pieces.
struct BulkParallelTest : ::testing::Test {
    void TearDown() override { setBulkReadThreads(0); }

    static std::string bigText(std::size_t values) {
        std::string s;
        s.reserve(values * 8);
        char b[32];
        for (std::size_t i = 0; i < values; ++i) {
            // Integers, decimals and negatives of varying length; lines of
            // varying length, some ended by CR LF.
            const long x = static_cast<long>((i * 2654435761u) % 200000) - 100000;
            const auto r = (i % 3 == 0) ? std::to_chars(b, b + sizeof b, x)
                                        : std::to_chars(b, b + sizeof b, static_cast<double>(x) / 1000.0,
                                                        std::chars_format::fixed, 3);
            s.append(b, r.ptr);
            const std::size_t k = i % 17;
            s += k == 16 ? "\r\n" : (k == 7 || k == 11) ? "\n" : " ";
        }
        s += "\nnext line\n";
        return s;
    }

    static Outcome withThreads(std::size_t threads, const std::string& text, std::size_t n) {
        setBulkReadThreads(threads);
        return bulkRead(text, n);
    }

    static void expectSame(const std::string& text, std::size_t n, const std::string& what) {
        const Outcome one = withThreads(1, text, n), four = withThreads(4, text, n);
        EXPECT_EQ(one.result.status, four.result.status) << what;
        EXPECT_EQ(one.result.read, four.result.read) << what;
        EXPECT_EQ(one.result.token, four.result.token) << what;
        EXPECT_EQ(one.next, four.next) << what;
        EXPECT_EQ(one.lineNumber, four.lineNumber) << what;
        EXPECT_TRUE(one.bits == four.bits) << what;
    }
};

TEST_F(BulkParallelTest, PiecesGiveWhatOneThreadGives) {
    constexpr std::size_t values = 2200000;   // past the size at which the read splits blocks
    const std::string text = bigText(values);

    // The plain case, checked against the numbers themselves too.
    const Outcome four = withThreads(4, text, values);
    ASSERT_EQ(four.result.status, BulkReadResult::Ok);
    EXPECT_EQ(four.next, "next line");
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{1234567}, values - 1}) {
        const long x = static_cast<long>((i * 2654435761u) % 200000) - 100000;
        const double want = i % 3 == 0 ? static_cast<double>(x) : static_cast<double>(x) / 1000.0;
        EXPECT_NEAR(std::bit_cast<double>(four.bits[i]), want, 1e-9) << i;
    }
    expectSame(text, values, "plain");
    expectSame(text, values + 3, "end of file");
    expectSame(text, values / 2 + 3, "the read ends in the middle of a block");
    expectSame(text, values - 1, "the read ends on the last line but one value");

    // Items that the pieces leave to the sequential reader, placed in later
    // pieces of different blocks: those the read goes on after, all in one
    // text, and those that end it, one at a time.
    auto insert = [](std::string& t, double where, const char* item) {
        std::size_t at = static_cast<std::size_t>(where * static_cast<double>(t.size()));
        while (t[at] != ' ' && t[at] != '\n') ++at;
        t.insert(at, item);
    };
    std::string goesOn = text;
    insert(goesOn, 0.8, " 1.25D2 ");
    insert(goesOn, 0.7, " 2*3.5 4* ");
    insert(goesOn, 0.6, " , , ");
    insert(goesOn, 0.45, " 3e-320 ");
    insert(goesOn, 0.3, " +5 ");
    expectSame(goesOn, values + 8, "a plus sign, a denormal, nulls, repeats and a D exponent");
    for (const auto& [where, item] : {std::pair{0.7, " abc "}, std::pair{0.5, " / "}, std::pair{0.9, " 1e400 "}}) {
        std::string t = text;
        insert(t, where, item);
        expectSame(t, values + 1, item);
    }
}

// When the system gives fewer threads than the read would use, or none
// (the caller reads every piece), the read gives what one thread gives.
TEST_F(BulkParallelTest, FewerThreadsThanAskedGiveWhatOneThreadGives) {
    constexpr std::size_t values = 2200000;
    const std::string text = bigText(values);
    for (const long starts : {0L, 1L}) {
        sys::failThreadStartsAfter(starts);
        expectSame(text, values, std::to_string(starts) + " threads to be had");
        sys::failThreadStartsAfter(-1);
    }
}

TEST_F(BulkParallelTest, TextFullOfOtherItemsGivesWhatOneThreadGives) {
    // Commas after every value, lines that open with the comma of the value
    // before, nulls, repeat counts and D exponents all through a text of many
    // pieces: the pieces read on through commas and stop at the rest.
    auto textOf = [](std::size_t entries, std::size_t& values) {
        std::string text;
        values = 0;
        for (std::size_t i = 0; i < entries; ++i) {
            if (i % 50 == 0) {
                text += i % 100 == 0 ? "3*2.5" : "1.5D1";
                values += i % 100 == 0 ? 3 : 1;
            } else {
                text += std::to_string(i % 1000);
                ++values;
            }
            if (i % 91 == 90) {
                text += "\n, ";   // the comma belongs to the value before
            } else {
                text += i % 97 == 0 ? ",," : ",";   // a null after every 97th value
                values += i % 97 == 0 ? 1 : 0;
                text += i % 13 == 12 ? "\n" : " ";
            }
        }
        return text + "\nnext line\n";
    };
    std::size_t values = 0;
    const std::string text = textOf(1200000, values);
    expectSame(text, values, "plain");
    expectSame(text, values + 1, "end of file");
    expectSame(text, values / 3, "the read ends in the middle");

    // A smaller one, read in pieces from the unit's blocks, against the
    // general reader.
    const std::string small = textOf(200000, values);
    setBulkReadThreads(4);
    expectSameAsGeneral(small, values, "commas, nulls and repeats in pieces");
}

TEST_F(BulkParallelTest, APipeIsReadAsAFileIs) {
    // A file is read mapped, a pipe block by block: the same values, the
    // same end of the read, the same line count.
    constexpr std::size_t values = 1500000;
    const std::string text = bigText(values);
    for (const std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
        setBulkReadThreads(threads);
        const Outcome file = bulkRead(text, values);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::thread writer([&] {
            const std::string all = "header\n" + text;
            for (std::size_t at = 0; at < all.size();) {
                const ssize_t k = ::write(fds[1], all.data() + at, std::min<std::size_t>(all.size() - at, 100000));
                if (k <= 0) break;
                at += static_cast<std::size_t>(k);
            }
            ::close(fds[1]);
        });
        InputUnit u;
        u.unit = 3;
        u.path = "a pipe";
        u.fd = fds[0];
        std::string_view header;
        ASSERT_TRUE(nextLine(u, header));
        std::vector<double> v(values, unset);
        const BulkReadResult r = readFreeReals(u, v.data(), values);
        const long lineNumber = u.lineNumber;
        const std::string next = nextLineOf(u);
        writer.join();
        ::close(fds[0]);
        EXPECT_EQ(r.status, BulkReadResult::Ok);
        EXPECT_EQ(r.read, file.result.read);
        EXPECT_EQ(next, file.next);
        EXPECT_EQ(lineNumber, file.lineNumber);
        EXPECT_TRUE(bitsOf(v) == file.bits) << threads << " threads";
    }
}

// Values read into a block of the reader's own, and how they read back as
// doubles, whatever type holds them.
struct HeldOutcome {
    BulkReadResult result;
    ValueType type = ValueType::Float64;
    std::vector<std::uint64_t> bits;
    // The summary the read gathered, and the one of a pass over the values held.
    ValueSummary gathered, onePass;
};

// The same summary, min and max to the bit (0 and -0 told apart).
bool sameSummary(const ValueSummary& a, const ValueSummary& b) {
    return a.present == b.present && a.missing == b.missing && std::bit_cast<std::uint64_t>(a.min) == std::bit_cast<std::uint64_t>(b.min) &&
           std::bit_cast<std::uint64_t>(a.max) == std::bit_cast<std::uint64_t>(b.max) && a.belowLow == b.belowLow &&
           a.belowHigh == b.belowHigh && a.aboveTop == b.aboveTop;
}

HeldOutcome heldRead(const std::string& text, std::size_t n) {
    test::TestIo t;
    t.input(3, "header\n" + text);
    InputUnit& u = inputUnit(t.io, 3);
    std::string_view header;
    nextLine(u, header);
    DataGrid g;
    HeldOutcome o;
    const ValueCuts cuts{0.0, 200.0, 1.0};
    o.gathered = ValueSummary(cuts);
    o.result = readFreeRealsHeld(u, n, g.values, &o.gathered);
    g.nLat = 1;
    g.nLon = static_cast<int>(n);
    o.onePass = summarizeValues(g, cuts);
    o.type = g.values.type;
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = g.valueAt(i);
    o.bits = bitsOf(v);
    return o;
}

// What readFreeReals gives into doubles that start at 0.
std::vector<std::uint64_t> doublesRead(const std::string& text, std::size_t n) {
    test::TestIo t;
    t.input(3, "header\n" + text);
    InputUnit& u = inputUnit(t.io, 3);
    std::string_view header;
    nextLine(u, header);
    std::vector<double> v(n, 0.0);
    readFreeReals(u, v.data(), n);
    return bitsOf(v);
}

// The traps of the run, on for a scope: a trapped operation on a value read
// ends the test program.
struct RunTraps {
    RunTraps() { feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW); }
    ~RunTraps() { fedisableexcept(FE_ALL_EXCEPT); }
};

TEST(BulkHeldTest, FloatWhenEveryValueIsExactInFloat) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t n;
        ValueType type;
    };
    const std::vector<Case> cases = {
        {"integers up to 2^24, halves, -0, the largest float", "1 -2 16777216 0.5 -0 3.4028234663852886e38\n", 6,
         ValueType::Float32},
        {"nulls and the values after a slash are 0", "1,,3 / 7\n", 5, ValueType::Float32},
        {"repeats of values and of nulls", "2*1.5 3*\n", 5, ValueType::Float32},
        {"2^24 + 1", "1 2 16777217\n", 3, ValueType::Float64},
        {"a tenth first", "0.1 1 2\n", 3, ValueType::Float64},
        {"a tenth last, in a repeat", "1 2 2*0.1\n", 4, ValueType::Float64},
        {"below the smallest normal float", "1 2 1e-40\n", 3, ValueType::Float64},
        {"beyond the largest float", "1 1e39 -1e300\n", 3, ValueType::Float64},
        {"the smallest normal float, 24 bits", "1.1754943508222875e-38 -8388607.5\n", 2, ValueType::Float32},
        {"25 bits", "-8388608.5\n", 1, ValueType::Float64},
    };
    const RunTraps traps;
    for (const Case& c : cases) {
        const HeldOutcome o = heldRead(c.text, c.n);
        EXPECT_EQ(o.result.status, BulkReadResult::Ok) << c.what;
        EXPECT_EQ(o.type, c.type) << c.what;
        EXPECT_EQ(o.bits, doublesRead(c.text, c.n)) << c.what;
        EXPECT_TRUE(sameSummary(o.gathered, o.onePass)) << c.what;
    }
}

TEST_F(BulkParallelTest, HeldValuesOfALargeReadAreTheDoubles) {
    // Integers in pieces on four threads, with a value that float does not
    // hold first, in a late piece, last, or nowhere.
    constexpr std::size_t values = 2000000;
    std::vector<std::string> tokens(values);
    for (std::size_t i = 0; i < values; ++i) tokens[i] = std::to_string(static_cast<long>((i * 7919) % 20001) - 10000);
    auto textWith = [&](std::size_t at, const char* token) {
        std::string t;
        for (std::size_t i = 0; i < values; ++i) {
            t += i == at ? token : tokens[i];
            t += i % 11 == 10 ? "\n" : " ";
        }
        return t + "\nnext\n";
    };
    const RunTraps traps;
    for (const std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
        setBulkReadThreads(threads);
        for (const auto& [at, token] : {std::pair{values, ""}, std::pair{std::size_t{0}, "0.1"},
                                         std::pair{values * 7 / 10, "1e300"}, std::pair{values - 1, "-2.5e-7"}}) {
            const std::string text = textWith(at, token);
            const HeldOutcome o = heldRead(text, values);
            const std::string what = std::to_string(threads) + " threads, " + token + " at " + std::to_string(at);
            EXPECT_EQ(o.result.status, BulkReadResult::Ok) << what;
            EXPECT_EQ(o.type, at == values ? ValueType::Float32 : ValueType::Float64) << what;
            EXPECT_TRUE(o.bits == doublesRead(text, values)) << what;
            EXPECT_TRUE(sameSummary(o.gathered, o.onePass)) << what;
        }
    }
}

// The run traps overflow, invalid operations and division by zero: reading
// numbers too large or too small must give a bad token or zero, never a
// trapped fault (the process would die with SIGFPE).
TEST(BulkRealsDeathTest, ExtremeNumbersNeverTrap) {
    EXPECT_EXIT(
        {
            feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
            test::TestIo t;
            t.input(3, "1e-400 4.9e-324 1.7976931348623157e308 -1e22 1d-320 2*1e-330 1e400\n");
            InputUnit& u = inputUnit(t.io, 3);
            double v[8];
            const BulkReadResult r = readFreeReals(u, v, 8);
            std::exit(r.status == BulkReadResult::BadToken && r.read == 7 && v[0] == 0 && v[4] == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Under the run's own floating-point mode, where denormal operands are taken
// as zero, a number too small for a normal double is 0 on the fast path as it
// is on the general one, never a denormal kept as it came.
[[noreturn]] void readDenormalsInTheRunsMode() {
    enableFloatingPointMode();
    const std::string text = "1 4.9e-324 -2.5e-310 2.2250738585072009e-308 3\n";
    const Outcome b = bulkRead(text, 5), g = generalRead(text, 5);
    std::exit(b.ok && g.ok && b.bits == g.bits ? 0 : 1);
}

TEST(BulkRealsDeathTest, DenormalsAreZeroInTheRunsMode) {
    EXPECT_EXIT(readDenormalsInTheRunsMode(), ::testing::ExitedWithCode(0), "");
}

// A NaN text is a token that is not a number on every path: inside a block,
// as the last token of the file, in a repeat count and in the later pieces of
// a large read. The comparison of a parsed NaN would raise the invalid
// operation that the run traps. Exits with the number of cases that did not
// give a bad token where they should.
[[noreturn]] void readNotANumberUnderTraps() {
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    struct Case {
        std::string text;
        std::size_t n, read;
        std::string token;
    };
    const std::vector<Case> cases = {
        {"1 NaN 3\n", 3, 1, "NaN"},   {"nan 2\n", 2, 0, "nan"},
        {"1 2 -nan\n", 3, 2, "-nan"}, {"1,nan(1),3\n", 3, 1, "nan(1)"},
        {"+nan 1\n", 2, 0, "+nan"},   {"NAN(0x7ff)\n", 1, 0, "NAN(0x7ff)"},
        {"1 2 nan", 3, 2, "nan"},      {"2*nan 1\n", 3, 0, "2*nan"},
    };
    int failures = 0;
    for (const Case& c : cases) {
        const Outcome o = bulkRead(c.text, c.n);
        if (o.result.status != BulkReadResult::BadToken || o.result.read != c.read || o.result.token != c.token)
            ++failures;
    }
    std::string big;
    for (int i = 0; i < 2000000; ++i) {
        if (i == 1500000) big += "nan ";
        big += (i % 10 == 9) ? "-12.5\n" : "345 ";
    }
    for (const std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
        setBulkReadThreads(threads);
        const Outcome o = bulkRead(big, 2000001);
        if (o.result.status != BulkReadResult::BadToken || o.result.token != "nan" || o.result.read != 1500000)
            ++failures;
    }
    std::exit(failures);
}

TEST(BulkRealsDeathTest, NotANumberIsABadTokenUnderTheTraps) {
    EXPECT_EXIT(readNotANumberUnderTraps(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace lf
