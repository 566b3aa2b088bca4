#include "grid/grid_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "common/capacities.h"
#include "common/run_errors.h"
#include "common/stop.h"
#include "support/test_io.h"
#include "support/grid_compare.h"

namespace {

using lf::FiniteElementGrid;
using lf::NodalFields;

// A small valid grid: four real nodes, one fake node (101 with N1000 = 100, held
// at index 5), two elements and two fault elements, with LR numbers. Each case
// below changes one of its lines.
std::vector<std::string> baseLines() {
    return {
        "Reader test grid",                                     // 0 title
        "       5       4       1     100       T (counts)",    // 1
        "1   0.0   0.0   100.0  0.05",                          // 2 nodes
        "2  10.0   0.0  -200.0  0.06",                          // 3
        "3   0.0  10.0   300.0  0.07",                          // 4
        "4 200.0 -20.0     0.0  0.0",                           // 5
        "101 5.0   5.0    50.0  0.3",                           // 6
        "         2 (numEl)",                                   // 7
        "       1       1       2     101",                     // 8 elements
        "       2       2       4     101 LR       7",          // 9
        "         2 (nFl)",                                     // 10
        "       1       1       2       4       3  60.0 -30.0  1.50E+03 LR      -2",  // 11 faults
        "       2       2     101       3       4   0.0  90.0  0.00E+00",           // 12
    };
}

std::string join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

std::vector<std::string> withLine(std::size_t i, const std::string& text) {
    auto lines = baseLines();
    lines.at(i) = text;
    return lines;
}

struct ReadResult {
    FiniteElementGrid grid;
    NodalFields nodal;
    std::string screen;
};

// Reads the text as unit 2 with messages on unit 6 and the build's capacities.
// Exceptions pass through; the screen is kept in `screen` in every case.
void readText(const std::string& text, ReadResult& r) {
    lf::test::TestIo t("\n");
    t.input(2, text);
    struct Keep {
        lf::test::TestIo& t;
        std::string& s;
        ~Keep() { s = t.screen(); }
    } keep{t, r.screen};
    lf::readGrid(t.io, 2, 6, lf::maxDOF, lf::maxEl, lf::maxFEl, lf::maxNod, r.grid, r.nodal);
}

ReadResult readOk(const std::string& text) {
    ReadResult r;
    EXPECT_NO_THROW(readText(text, r)) << r.screen;
    return r;
}

// The screen shows each record without its carriage-control character, every
// record after the first on a new line.
std::string render(const std::vector<std::string>& records) {
    std::string s;
    for (const auto& r : records) s += "\n" + r.substr(1);
    return s.substr(1);
}

// What a fatal stop leaves at the end of the screen: the message, then the pause.
std::string screenTail(const std::vector<std::string>& records) {
    return "\n" + render(records) + "\nPress [Enter]..";
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The same text read outside a run: the reader's messages kept in a list.
// Exceptions pass through.
void readWithoutConsole(const std::string& text, std::vector<std::string>& kept, ReadResult& r,
                        bool computedColumns = false) {
    lf::test::TestIo t;
    t.input(2, text);
    lf::readGridFile(lf::inputUnit(t.io, 2), lf::MessageSink::keeping(&kept),
                     {lf::maxDOF, lf::maxEl, lf::maxFEl, lf::maxNod}, r.grid, r.nodal, computedColumns);
}

// A stop shows its message on the console before the pause, and read without
// a console it carries the same message and leaves it last among the kept ones.
void expectStop(const std::string& text, const std::vector<std::string>& message) {
    ReadResult r;
    EXPECT_THROW(readText(text, r), lf::FatalStop);
    EXPECT_TRUE(endsWith(r.screen, screenTail(message)))
        << "screen:\n" << r.screen << "\nexpected it to end with:\n" << screenTail(message);
    std::vector<std::string> kept;
    ReadResult quiet;
    try {
        readWithoutConsole(text, kept, quiet);
        ADD_FAILURE() << "no stop without a console";
    } catch (const lf::FatalStop& s) {
        EXPECT_EQ(s.lines, message);
        ASSERT_GE(kept.size(), message.size());
        EXPECT_TRUE(std::equal(message.begin(), message.end(), kept.end() - static_cast<long>(message.size())));
    }
}

void expectSameGrid(const ReadResult& a, const ReadResult& b) {
    lf::test::expectSameGrid(a.grid, a.nodal, b.grid, b.nodal);
}

constexpr double deg = 0.0174532925199433;

// Columns 6 to 9 of a filled grid, read in the same pass when asked: absent
// ones are 0, a slash keeps the previous record's, and the first five are read
// exactly as without them.
TEST(GridReader, ReadsTheComputedColumnsInTheSamePassWhenAsked) {
    auto lines = baseLines();
    lines[2] = "1   0.0   0.0   100.0  0.05  7000 90000 12.5 -1.0E-06";
    lines[3] = "2  10.0   0.0  -200.0  0.06  6570";
    lines[4] = "3   0.0  10.0   300.0  0.07  8000 / 5";
    std::vector<std::string> kept;
    ReadResult with, without;
    readWithoutConsole(join(lines), kept, with, true);
    readText(join(lines), without);
    expectSameGrid(with, without);
    struct Node {
        int index;
        double zM, tL, chem, curv;
    };
    for (const Node n : {Node{1, 7000, 90000, 12.5, -1.0e-6}, Node{2, 6570, 0, 0, 0}, Node{3, 8000, 0, 0, 0},
                         Node{4, 0, 0, 0, 0}}) {
        const auto i = static_cast<std::size_t>(n.index);
        EXPECT_EQ(with.nodal.zMNode[i], n.zM) << "node " << n.index;
        EXPECT_EQ(with.nodal.tLNode[i], n.tL) << "node " << n.index;
        EXPECT_EQ(with.nodal.chemical_Delta_rho[i], n.chem) << "node " << n.index;
        EXPECT_EQ(with.nodal.cooling_curvature[i], n.curv) << "node " << n.index;
    }
    // The title echo and the closing remark are kept, as a console would show them.
    EXPECT_EQ(kept.at(2), " Reader test grid" + std::string(80 - 16, ' '));
    // A value there that the scan counts but cannot convert names the file.
    lines[3] = "2  10.0   0.0  -200.0  0.06  6570 1e999";
    ReadResult bad;
    EXPECT_THROW(readWithoutConsole(join(lines), kept, bad, true), lf::IoError);
    EXPECT_NO_THROW(readWithoutConsole(join(lines), kept, bad, false));
}

TEST(GridReader, ReadsTheBaseGridIntoIndicesAndRadians) {
    const ReadResult r = readOk(join(baseLines()));
    const FiniteElementGrid& g = r.grid;
    EXPECT_EQ(g.title, std::string("Reader test grid") + std::string(64, ' '));
    EXPECT_EQ(g.numNod, 5);
    EXPECT_EQ(g.nRealN, 4);
    EXPECT_EQ(g.nFakeN, 1);
    EXPECT_EQ(g.N1000, 100);
    EXPECT_TRUE(g.brief);
    ASSERT_EQ(g.theta.size(), 6u);
    // Node 4 keeps its longitude of 200 as given; fake node 101 sits at index 5.
    EXPECT_DOUBLE_EQ(g.phi[4], 200.0 * deg);
    EXPECT_DOUBLE_EQ(g.theta[4], 110.0 * deg);
    EXPECT_DOUBLE_EQ(g.phi[5], 5.0 * deg);
    EXPECT_DOUBLE_EQ(g.theta[5], 85.0 * deg);
    EXPECT_DOUBLE_EQ(g.theta[3], 80.0 * deg);
    EXPECT_EQ(r.nodal.ELEV, (std::vector<double>{0, 100, -200, 300, 0, 50}));
    EXPECT_EQ(r.nodal.dQdTdA, (std::vector<double>{0, 0.05, 0.06, 0.07, 0, 0.3}));
    // All six nodal arrays are sized, the four computed later zero-filled.
    EXPECT_EQ(r.nodal.cooling_curvature, std::vector<double>(6, 0.0));

    EXPECT_EQ(g.numEl, 2);
    EXPECT_EQ(g.elementNodes[1], (std::array<int, 3>{1, 2, 5}));
    EXPECT_EQ(g.elementNodes[2], (std::array<int, 3>{2, 4, 5}));
    EXPECT_EQ(g.elementLR, (std::vector<int>{0, 0, 7}));

    EXPECT_EQ(g.nFl, 2);
    EXPECT_EQ(g.faultNodes[1], (std::array<int, 4>{1, 2, 4, 3}));
    EXPECT_EQ(g.faultNodes[2], (std::array<int, 4>{2, 5, 3, 4}));
    // A dip of -30 (toward the n4-n3 side) is held as 150 degrees.
    EXPECT_DOUBLE_EQ(g.faultDips[1][0], 60.0 * deg);
    EXPECT_DOUBLE_EQ(g.faultDips[1][1], 150.0 * deg);
    EXPECT_DOUBLE_EQ(g.faultDips[2][1], 90.0 * deg);
    EXPECT_EQ(g.faultOffset, (std::vector<double>{0, 1500.0, 0.0}));
    EXPECT_EQ(g.faultLR, (std::vector<int>{0, -2, 0}));
    EXPECT_EQ(g.greatestFaultOffset, 1500.0);

    // The opening lines go to the screen, the title and remarks to unit 6 (the
    // screen here too).
    const std::string expected = render({
        " ", " ", " Attempting to read finite-element grid (.FEG) file from unit   2", " ",
        " ", " Title of finite-element grid =", " Reader test grid" + std::string(64, ' '),
        " ", " (Since option \"brief\" = .TRUE., grid will not be echoed here.)",
        " ", " Greatest fault offset read was   1.50D+03"});
    EXPECT_EQ(r.screen, expected);
}

// Each variant differs from the base file only in layout or order, and must
// give exactly the same grid.
TEST(GridReader, LayoutAndOrderVariantsReadLikeTheBase) {
    const ReadResult base = readOk(join(baseLines()));
    struct Variant {
        const char* name;
        std::function<void(std::vector<std::string>&)> change;
    };
    const std::vector<Variant> variants = {
        {"brief F", [](auto& l) { l[1] = "5 4 1 100 F"; }},
        {"brief .false. and trailing text", [](auto& l) { l[1] = "5 4 1 100 .false. anything here"; }},
        {"comma-separated counts", [](auto& l) { l[1] = "5,4,1,100,T"; }},
        {"counts after a blank line, over two lines", [](auto& l) { l[1] = "\n5 4\n1 100 T"; }},
        {"node records in reverse order", [](auto& l) { std::reverse(l.begin() + 2, l.begin() + 7); }},
        {"node numbers rounded half up", [](auto& l) {
             l[2] = "0.5   0.0   0.0   100.0  0.05";
             l[5] = "4.49 200.0 -20.0     0.0  0.0";
             l[6] = "100.6 5.0   5.0    50.0  0.3";
         }},
        {"nine numbers on a node record", [](auto& l) { l[4] += " 1 2 3 4"; }},
        {"comma-separated node record", [](auto& l) { l[4] = "3,0.0,10.0,300.0,0.07"; }},
        {"element records in reverse order", [](auto& l) { std::swap(l[8], l[9]); }},
        {"text beyond column 80 of an element record is not seen",
         [&](auto& l) { l[8] += std::string(80 - l[8].size(), ' ') + "LR 99"; }},
        {"free-format element record", [](auto& l) { l[9] = "2,2,4,101LR7"; }},
        // The values a slash leaves unread keep those of the record before.
        {"slash in an element record", [](auto& l) { l[9] = "2 2 4 / LR 7"; }},
        {"fault records in reverse order", [](auto& l) { std::swap(l[11], l[12]); }},
        {"fault dip of -0 is held as 0", [](auto& l) { l[12] = "2 2 101 3 4 -0.0 90 -0.0"; }},
        {"element count with trailing text", [](auto& l) { l[7] = "2 elements follow"; }},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        auto lines = baseLines();
        v.change(lines);
        const ReadResult r = readOk(join(lines));
        expectSameGrid(r, base);
        EXPECT_FALSE(std::signbit(r.grid.faultDips[2][0]));
        EXPECT_FALSE(std::signbit(r.grid.faultOffset[2]));
    }
}

// One record changed in each case; the run stops with the message for the
// first defect in file order.
TEST(GridReader, DefectsStopWithTheirMessage) {
    const std::string e = " ";   // the empty line before most messages
    struct Defect {
        std::size_t line;
        std::string text;
        std::vector<std::string> message;
    };
    const std::string dipNote1 = " (NOTE: ALL DIPS ARE IN DEGREES FROM THE HORIZONAL;";
    const std::string dipNote2 = "  A + pRefIX (OR NONE) INDICATES A DIP TOWARD THE n1-n2 SIDE;";
    const std::string dipNote3 = "  A - pRefIX INDICATES A DIP TOWARD THE n4-n3 SIDE.)";
    const std::vector<Defect> defects = {
        {1, "5 4 2 100 T", {e, " ERR0R: numNod (     5) IS NOT EQUAL TO SUM", " OF nRealN (     4) AND nFakeN (     2)."}},
        {1, "5 4 1 3 T", {e, " ERR0R: nRealN (     4) IS GREATER THAN", " n1000 (     3)."}},
        // A negative N1000 is always below a non-negative nRealN.
        {1, "0 0 0 -5 T", {e, " ERR0R: nRealN (     0) IS GREATER THAN", " n1000 (    -5)."}},
        {1, "20001 20001 0 20001 T",
         {e, " INCREASE ARRAY-SIZE maxNod TO BE AT LEAST", " THE NUMBER OF NODES ( 20001) AND RECOMPILE."}},
        // The maxDOF check comes before the check of the negative nFakeN.
        {1, "20000 20001 -1 20001 T", {e, " INCREASE ARRAY-SIZE maxDOF TO  40002 AND RECOMPILE."}},
        {2, "0 0 0 0 0", {e, " ERR0R: ILLEGAL NODE NUMBER:      0"}},
        {2, "-3 0 0 0 0", {e, " ERR0R: ILLEGAL NODE NUMBER:     -2"}},   // -2.5 truncated toward zero
        {2, "12.6 0 0 0 0", {e, " ERR0R: ILLEGAL NODE NUMBER:     13"}},
        {2, "50 0 0 0 0", {e, " ERR0R: ILLEGAL NODE NUMBER:     50"}},   // between the two ranges
        {2, "100 0 0 0 0", {e, " ERR0R: ILLEGAL NODE NUMBER:    100"}},  // N1000 itself
        {2, "102 0 0 0 0", {e, " ERR0R: ILLEGAL NODE NUMBER:    102"}},
        {4, "3 0 90.02 0 0", {e, " ERR0R: ABS(latitude) > 90 AT NODE      3"}},
        {4, "3 0 -91 0 0", {e, " ERR0R: ABS(latitude) > 90 AT NODE      3"}},
        {4, "3 0 89.995 0 0",
         {e, " ERR0R: NODE      3 LIES ON A POLE.", " THIS IS A SINGULAR POINT OF THE SPHERICAL COORDINATE SYSTEM.",
          " MOVE THIS NODE, AT LEAST SLIGHTLY."}},
        {6, "101 0 90.01 0 0",
         {e, " ERR0R: NODE    101 LIES ON A POLE.", " THIS IS A SINGULAR POINT OF THE SPHERICAL COORDINATE SYSTEM.",
          " MOVE THIS NODE, AT LEAST SLIGHTLY."}},
        {4, "3 0 -89.995 0 -0.01",   // the position is checked first
         {e, " ERR0R: NODE      3 LIES ON A POLE.", " THIS IS A SINGULAR POINT OF THE SPHERICAL COORDINATE SYSTEM.",
          " MOVE THIS NODE, AT LEAST SLIGHTLY."}},
        {4, "3 0 10 0 -0.01", {" NEGATIVE HEAT-FLOW IS NON-PHYSICAL."}},
        {4, "2 0 10 0 0", {" THE FOLLOWING NODES WERE NEVER READ:", " " + std::string(36, ' ') + "     3"}},
        {6, "2 0 10 0 0", {" THE FOLLOWING NODES WERE NEVER READ:", " " + std::string(36, ' ') + "   101"}},
        {7, "30001",
         {e, " INCREASE PARAMETER maxEl TO BE AT LEAST EQUAL", " TO THE NUMBER OF ELEMENTS ( 30001) AND RECOMPILE."}},
        {8, "0 1 2 101", {e, " ERR0R: ILLEGAL ELEMENT NUMBER:      0"}},
        {8, "3 1 2 101 LR 4", {e, " ERR0R: ILLEGAL ELEMENT NUMBER:      3"}},
        {8, "1 1 0 101", {" NODE NUMBER      0 IS ILLEGAL."}},
        {8, "1 1 2 102", {" NODE NUMBER    102 IS ILLEGAL."}},
        {8, "1 -7 2 101", {" NODE NUMBER     -7 IS ILLEGAL."}},
        {9, "1 2 4 101", {" THE FOLLOWING ELEMENTS WERE NEVER READ:", " " + std::string(39, ' ') + "     2"}},
        {10, "6001",
         {e, " INCREASE PARAMETER maxFEl TO BE AT LEAST EQUAL", " TO THE NUMBER OF FAULTS (  6001) AND RECOMPILE."}},
        {11, "0 1 2 4 3 0 0 0", {e, " ERR0R: ILLEGAL FAULT NUMBER:      0"}},
        {11, "3 1 2 4 3 0 0 0", {e, " ERR0R: ILLEGAL FAULT NUMBER:      3"}},
        {11, "1 1 2 4 102 0 0 0", {e, " ERR0R: ILLEGAL NODE NUMBER (   102) IN FAULT      1"}},
        {12, "2 2 101 0 4 0 0 0", {e, " ERR0R: ILLEGAL NODE NUMBER (     0) IN FAULT      2"}},
        {11, "1 1 2 4 3 90.5 0 0",
         {" ILLEGAL DIP OF    90.5000; SHOULD BE IN RANGE OF -90. TO +90. DEGREES.", dipNote1, dipNote2, dipNote3}},
        {11, "1 1 2 4 3 0 -90.25 0",
         {" ILLEGAL DIP OF   -90.2500; SHOULD BE IN RANGE OF -90. TO +90. DEGREES.", dipNote1, dipNote2, dipNote3}},
        {12, "2 2 101 3 4 0 0 -1",
         {" ILLEGAL FAULT OFFSET OF  -1.00E+00 FOR FAULT ELEMENT     2", " OFFSETS MAY NOT BE NEGATIVE."}},
        {12, "1 2 101 3 4 0 0 0", {" THE FOLLOWING FAULTS WERE NEVER READ:", " " + std::string(36, ' ') + "     2"}},
    };
    for (const auto& d : defects) {
        SCOPED_TRACE("line " + std::to_string(d.line) + ": " + d.text);
        expectStop(join(withLine(d.line, d.text)), d.message);
    }
}

// The latitude bound is the single-precision 90.01, so 90.01 itself is not
// beyond it (it is refused as a pole instead); 89.99 is accepted.
TEST(GridReader, LatitudeBoundaries) {
    for (const char* lat : {"89.99", "-89.99"}) {
        SCOPED_TRACE(lat);
        const ReadResult r = readOk(join(withLine(4, std::string("3 0 ") + lat + " 0 0")));
        EXPECT_DOUBLE_EQ(r.grid.theta[3], (90.0 - std::stod(lat)) * deg);
    }
}

TEST(GridReader, MissingNodeValuesAreZero) {
    const ReadResult r = readOk(join(withLine(4, "3 0 10")));
    EXPECT_EQ(r.nodal.ELEV[3], 0.0);
    EXPECT_EQ(r.nodal.dQdTdA[3], 0.0);
}

// Leaves a pattern of non-zero bytes in the stack below the caller, where the
// reader's own frame will stand, so that a value the reader never sets shows.
[[gnu::noinline]] void soilTheStack() {
    volatile unsigned char area[64 * 1024];
    for (auto& b : area) b = 0x41;
}

// A null value (two commas) or a slash in a node record leaves the value of the
// record before it; in the first record that value is zero.
TEST(GridReader, NullValuesInNodeRecordsKeepThePreviousRecordOrZero) {
    struct Case {
        std::vector<std::string> lines;
        std::size_t index;
        double lonDeg, latDeg, elev, heatFlow;
    };
    auto firstTwo = [](const std::string& first, const std::string& second) {
        auto lines = baseLines();
        lines[2] = first;
        lines[3] = second;
        return lines;
    };
    const Case cases[] = {
        {withLine(2, "1,,0.0,100.0,0.05,9"), 1, 0.0, 0.0, 100.0, 0.05},
        {withLine(2, "1,5.0,,,0.05,9,9"), 1, 5.0, 0.0, 0.0, 0.05},
        {withLine(2, "1 5.0 / 3.0 0.05"), 1, 5.0, 0.0, 0.0, 0.0},
        {firstTwo("2 10.0 1.0 -200.0 0.06", "1,,,100.0,0.05,9,9"), 1, 10.0, 1.0, 100.0, 0.05},
        {firstTwo("2 10.0 1.0 -200.0 0.06", "1 5.0 / 3.0 4.0"), 1, 5.0, 1.0, -200.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines[2] + " | " + c.lines[3]);
        soilTheStack();
        const ReadResult r = readOk(join(c.lines));
        EXPECT_DOUBLE_EQ(r.grid.phi[c.index], c.lonDeg * deg);
        EXPECT_DOUBLE_EQ(r.grid.theta[c.index], (90.0 - c.latDeg) * deg);
        EXPECT_EQ(r.nodal.ELEV[c.index], c.elev);
        EXPECT_EQ(r.nodal.dQdTdA[c.index], c.heatFlow);
    }
}

TEST(GridReader, LRNumbers) {
    struct Case {
        std::string record;
        int lr;
    };
    const std::vector<Case> cases = {
        {"       2       2       4     101 LR      -9", -9},
        {"       2       2       4     101 LR", 0},         // letters with nothing after them
        {"       2       2       4     101 lr 5", 0},       // lower case is only trailing text
        {"       2       2       4     101", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const ReadResult r = readOk(join(withLine(9, c.record)));
        EXPECT_EQ(r.grid.elementLR[2], c.lr);
        EXPECT_EQ(r.grid.elementNodes[2], (std::array<int, 3>{2, 4, 5}));
    }
    const ReadResult f = readOk(join(withLine(12, "2 2 101 3 4 0 90 0 LR 31")));
    EXPECT_EQ(f.grid.faultLR[2], 31);
}

TEST(GridReader, DipOfMinus90IsHeldAsVertical) {
    const ReadResult r = readOk(join(withLine(11, "1 1 2 4 3 -90 90 1500")));
    EXPECT_DOUBLE_EQ(r.grid.faultDips[1][0], std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(r.grid.faultDips[1][1], std::numbers::pi / 2);
}

TEST(GridReader, FaultRecordsAreStoredUnderTheirOwnNumbers) {
    auto lines = baseLines();
    lines[10] = "3";
    lines[11] = "3 4 3 2 1 -45 45 7.5 LR 3";
    lines[12] = "1 1 2 4 3 10 20 30";
    lines.push_back("2 2 101 3 4 0 90 2500 LR -8");
    const ReadResult r = readOk(join(lines));
    const FiniteElementGrid& g = r.grid;
    EXPECT_EQ(g.faultNodes[1], (std::array<int, 4>{1, 2, 4, 3}));
    EXPECT_EQ(g.faultNodes[2], (std::array<int, 4>{2, 5, 3, 4}));
    EXPECT_EQ(g.faultNodes[3], (std::array<int, 4>{4, 3, 2, 1}));
    EXPECT_DOUBLE_EQ(g.faultDips[3][0], 135.0 * deg);
    EXPECT_DOUBLE_EQ(g.faultDips[1][1], 20.0 * deg);
    EXPECT_EQ(g.faultOffset, (std::vector<double>{0, 30, 2500, 7.5}));
    EXPECT_EQ(g.faultLR, (std::vector<int>{0, 0, -8, 3}));
    EXPECT_EQ(g.greatestFaultOffset, 2500.0);
    EXPECT_TRUE(endsWith(r.screen, "\nGreatest fault offset read was   2.50D+03"));
}

TEST(GridReader, WithoutFaultsOrOffsetsTheByerlyRemarkIsWritten) {
    const std::string remark = "\nSince fault offsets are all zero, input parameter Byerly will have no effect.";
    auto noFaults = baseLines();
    noFaults.resize(11);
    noFaults[10] = "0";
    const ReadResult r = readOk(join(noFaults));
    EXPECT_EQ(r.grid.nFl, 0);
    EXPECT_EQ(r.grid.greatestFaultOffset, 0.0);
    EXPECT_TRUE(endsWith(r.screen, remark)) << r.screen;

    const ReadResult z = readOk(join(withLine(11, "1 1 2 4 3 60 -30 0")));
    EXPECT_EQ(z.grid.greatestFaultOffset, 0.0);
    EXPECT_TRUE(endsWith(z.screen, remark)) << z.screen;
}

// At the capacities: 20000 real nodes (2 x 20000 degrees of freedom exactly),
// and nRealN = N1000 without fake nodes.
TEST(GridReader, AcceptsTheNodeCapacity) {
    std::string text = "Capacity\n20000 20000 0 20000 T\n";
    for (int m = 1; m <= 20000; ++m)
        text += std::to_string(m) + " " + std::to_string(m % 360) + " " + std::to_string(m % 80) + "\n";
    text += "0\n0\n";
    const ReadResult r = readOk(text);
    EXPECT_EQ(r.grid.numNod, 20000);
    EXPECT_DOUBLE_EQ(r.grid.phi[20000], 200.0 * deg);
    EXPECT_EQ(r.nodal.ELEV.size(), 20001u);
}

// A corner number that is neither a real node number nor a fake one is refused
// even where its packed index (v - N1000 + nRealN) would name some node: with
// nRealN = 4, N1000 = 100 and one fake node, 97..100 pack onto nodes 1..4.
TEST(GridReaderMended, CornerBetweenRealAndFakeNumbersIsRefused) {
    const std::string e = " ";
    struct Case {
        std::size_t line;
        std::string text;
        std::vector<std::string> message;
    };
    const std::vector<Case> cases = {
        {8, "1 1 2 97", {" NODE NUMBER     97 IS ILLEGAL."}},
        {8, "1 100 2 101", {" NODE NUMBER    100 IS ILLEGAL."}},
        {8, "1 1 5 101", {" NODE NUMBER      5 IS ILLEGAL."}},
        {11, "1 1 2 98 3 0 0 0", {e, " ERR0R: ILLEGAL NODE NUMBER (    98) IN FAULT      1"}},
        {12, "2 2 101 3 100 0 0 0", {e, " ERR0R: ILLEGAL NODE NUMBER (   100) IN FAULT      2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectStop(join(withLine(c.line, c.text)), c.message);
    }
    // The numbers at the edges of the two ranges are taken.
    const ReadResult r = readOk(join(withLine(8, "1 4 1 101")));
    EXPECT_EQ(r.grid.elementNodes[1], (std::array<int, 3>{4, 1, 5}));
}

// Negative counts are refused after the other checks of their record, before
// anything is sized by them.
TEST(GridReaderMended, NegativeCountsAreRefused) {
    const std::string e = " ";
    struct Case {
        std::size_t line;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {1, "-1 -1 0 100 T", " ERR0R: numNod (    -1) IS NEGATIVE."},
        {1, "0 -3 3 100 T", " ERR0R: nRealN (    -3) IS NEGATIVE."},
        {1, "3 4 -1 100 T", " ERR0R: nFakeN (    -1) IS NEGATIVE."},
        {1, "-2000000000 -2000000000 0 0 T", " ERR0R: numNod (******) IS NEGATIVE."},
        {7, "-1", " ERR0R: numEl (    -1) IS NEGATIVE."},
        {10, "-6", " ERR0R: nFl (    -6) IS NEGATIVE."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectStop(join(withLine(c.line, c.text)), {e, c.message});
    }
}

// Ends of file, unreadable values and missing values are run-time input errors
// of unit 2 without a message of the reader's own.
TEST(GridReader, InputErrorsNameTheUnitAndWhatWasBeingRead) {
    struct Case {
        std::string text;
        std::string what;   // part of the report, empty when any will do
    };
    auto cut = [](std::size_t n) {
        auto l = baseLines();
        l.resize(n);
        return join(l);
    };
    const std::vector<Case> cases = {
        {"", "end of file in title record"},
        {cut(5), "end of file in node record 4 of 5"},
        {cut(9), "end of file in element record 2 of 2"},
        {cut(12), "end of file in fault-element record 2 of 2"},
        {cut(7), ""},                                       // no element count
        {join(withLine(1, "5 4 1 100 X")), ""},             // not a logical
        {join(withLine(7, "two")), ""},
        {join(withLine(9, "2 2 4")), ""},                   // a corner missing
        {join(withLine(12, "2 2 101 3 4 0 90")), ""},       // the offset missing
        {join(withLine(12, "2 2 101 3 4 0 90 LR 5")), ""},  // ... cut off by the LR part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 200));
        lf::test::TestIo t("\n");
        t.input(2, c.text);
        FiniteElementGrid g;
        NodalFields n;
        try {
            lf::readGrid(t.io, 2, 6, lf::maxDOF, lf::maxEl, lf::maxFEl, lf::maxNod, g, n);
            ADD_FAILURE() << "no error";
        } catch (const lf::IoError& err) {
            EXPECT_EQ(err.unit, 2);
            EXPECT_EQ(err.file, t.io.env.fortVars.at("FORT2"));
            if (!c.what.empty()) {
                EXPECT_EQ(err.what_, c.what);
            }
        }
        EXPECT_EQ(t.screen().find("Press [Enter]"), std::string::npos);
    }
}

} // namespace
