// The parameter-file reader on the example Earth file and on copies of it with
// one line changed: the echo in its columns, every check with its error block,
// the unreadable-file message and the values that are accepted at the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_errors.h"
#include "driver/plate_names.h"
#include "params/parameter_file.h"
#include "support/test_io.h"

namespace {

using lf::ParameterSet;
using lf::test::TestIo;

// LF_SOURCE_DIR must expand to a string literal, since it is joined to the path by literal
// concatenation. The tests address the example by line number and compare its exact values, so
// moving a line or changing a value there means changing the tables below and the echo fixture
// too.
const std::string exampleFile = LF_SOURCE_DIR "/examples/earth.params";
// Compared whole in two tests: the plain run, and the run with a blank line put before cFric,
// which must give the same listing.
const std::string echoFixture = LF_SOURCE_DIR "/tests/params/fixtures/earth_echo.lst";

constexpr int listUnit = 16;   // a listing file, where records keep their first character

// The screen after the announcement, whatever the input unit.
const std::string opening = "\n\nAttempting to read input parameter file from unit   1\n";
// No line end follows, so text compared against the end of the screen has to finish exactly here.
const std::string prompt = "\nPress [Enter]..";

// The two headers differ only in word order. The second belongs to an unlisted iConve; a bad
// vTimes on the same input line is reported under the usual one.
const std::string usualHeader = " *** ERROR in parameter input file: ***";
const std::string iConveHeader = " *** ERROR in input parameter file: ***";

// A final line end does not produce an extra empty line, but blank lines inside the text are kept:
// "a\n\nb\n" gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        // For a last line without a line end, nl is npos and the count becomes huge; substr clamps
        // it to the end of the text, so that line is still kept before the loop breaks.
        lines.push_back(text.substr(start, nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

// The example file with line n (from 1) replaced; the text may hold line ends.
std::string exampleWith(int n, const std::string& text) {
    std::vector<std::string> lines = splitLines(lf::test::readFile(exampleFile));
    // With n of 0, or past the end of the file, at() throws instead of changing the wrong line.
    // Text such as "\n6 2.5" stays one element here but becomes two lines once joined, which
    // pushes the later lines down by one.
    lines.at(static_cast<std::size_t>(n - 1)) = text;
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// Counts from 1 like exampleWith, so exampleLine(3) is the unchanged text of the line that
// exampleWith(3, ...) replaces.
std::string exampleLine(int n) {
    return splitLines(lf::test::readFile(exampleFile)).at(static_cast<std::size_t>(n - 1));
}

// Records as the console shows them after an open line: each starts a new
// line and its carriage-control character is not shown.
std::string shown(const std::vector<std::string>& records) {
    std::string s;
    // Each record needs at least one character, because substr(1) throws on an empty string. That
    // is why a blank record is written as " ": it comes out as a bare line end.
    for (const std::string& r : records) s += "\n" + r.substr(1);
    return s;
}

// The leading " " record puts an empty line above the header. The result is in console form, so
// tests of a listing file spell out the same records with their first characters kept.
std::string errorBlock(const std::string& header, const std::vector<std::string>& message) {
    std::vector<std::string> records = {" ", header};
    records.insert(records.end(), message.begin(), message.end());
    return shown(records);
}

// A text shorter than n is returned whole, so a screen or listing that is too short fails the
// comparison and is printed, rather than throwing from substr.
std::string tail(const std::string& s, std::size_t n) { return s.size() < n ? s : s.substr(s.size() - n); }

// Reads text as the parameter file on unit 1, echoing to a listing file.
struct ListedRun {
    // Must stay declared before listPath: members are initialised in declaration order, and
    // listPath is obtained by calling output on t.
    TestIo t{"\n"};
    std::string listPath = t.output(listUnit, "listing.txt");
    explicit ListedRun(const std::string& text) { t.input(1, text); }
    // An offset of 0 stands for a run without fault offsets, in which the Byerlee coefficient is
    // echoed as unused and its range is not checked.
    ParameterSet read(double offset = 0.0) {
        return lf::readParameterFile(t.io, 1, listUnit, lf::plateNames, offset);
    }
    // Reads the file afresh at each call, so it has to be called after read() has returned or
    // thrown.
    std::string listing() const { return lf::test::readFile(listPath); }
};

TEST(ParameterFile, EarthFileIsEchoedLineByLineAndFillsTheSet) {
    // Read on unit 3 to show that the announcement still names unit 1.
    TestIo t("\n");
    t.input(3, lf::test::readFile(exampleFile));
    const std::string listPath = t.output(listUnit, "listing.txt");
    const ParameterSet p = lf::readParameterFile(t.io, 3, listUnit, lf::plateNames, 0.0);

    // Exact equality, not a search: a successful run with a separate listing unit writes nothing
    // to the console beyond the announcement.
    EXPECT_EQ(t.screen(), opening);
    const std::vector<std::string> expected = splitLines(lf::test::readFile(echoFixture));
    const std::vector<std::string> got = splitLines(lf::test::readFile(listPath));
    // Runs to the longer of the two lengths, so a missing or surplus echo line is reported with
    // its number instead of being passed over.
    for (std::size_t i = 0; i < std::max(expected.size(), got.size()); ++i)
        EXPECT_EQ(i < got.size() ? got[i] : "<missing>", i < expected.size() ? expected[i] : "<extra>")
            << "echo line " << i + 1;

    // The title is kept at a fixed width of 80: the 75 characters of text are followed by 5
    // blanks.
    EXPECT_EQ(p.title, std::string("Earth, present day: thermal and density constants of the lithosphere, in SI")
                           .append(5, ' '));
    EXPECT_EQ(p.title.size(), 80u);
    EXPECT_EQ(p.fFric, 0.17);
    EXPECT_EQ(p.cFric, 0.85);
    EXPECT_EQ(p.Biot, 1.0);
    EXPECT_EQ(p.Byerly, 0.0);
    // Two-valued parameters hold crust first and mantle second; tauMax is the exception, with sea
    // first and land second. The comparisons are exact, which works because the expected literals
    // denote the same decimal values as the file.
    EXPECT_EQ(p.aCreep, (lf::Pair{2.3e9, 9.5e4}));
    EXPECT_EQ(p.bCreep, (lf::Pair{4000, 18314}));
    EXPECT_EQ(p.cCreep, (lf::Pair{0, 1.71e-2}));
    EXPECT_EQ(p.dCreep, (lf::Pair{5e8, 5e8}));
    EXPECT_EQ(p.eCreep, 0.333333);
    EXPECT_EQ(p.tAdiab, 1350.0);
    EXPECT_EQ(p.gradie, 3.0e-4);
    EXPECT_EQ(p.zBAsth, 4.0e5);
    EXPECT_EQ(p.pltRef, "AF");
    // The index counts from 1 in the order of lf::plateNames, so AF, the first code, gives 1.
    EXPECT_EQ(p.iPltRef, 1);
    EXPECT_EQ(p.iConve, 3);
    EXPECT_EQ(p.vTimes, 1.0);
    EXPECT_EQ(p.trHMax, 1.0e6);
    EXPECT_EQ(p.tauMax, (lf::Pair{2.0e12, 1.4e12}));
    EXPECT_EQ(p.rhoH2O, 1032.0);
    EXPECT_EQ(p.rhoBar, (lf::Pair{2816, 3332}));
    EXPECT_EQ(p.rhoAst, 3125.0);
    EXPECT_EQ(p.gMean, 9.8);
    EXPECT_EQ(p.oneKm, 1000.0);
    EXPECT_EQ(p.radius, 6.371e6);
    EXPECT_EQ(p.alphaT, (lf::Pair{3.0e-5, 3.94e-5}));
    EXPECT_EQ(p.conduc, (lf::Pair{2.7, 3.2}));
    EXPECT_EQ(p.radio, (lf::Pair{7.27e-7, 3.2e-8}));
    EXPECT_EQ(p.tSurf, 273.0);
    EXPECT_EQ(p.temLim, (lf::Pair{1223, 1673}));
    EXPECT_EQ(p.maxItr, 60);
    EXPECT_EQ(p.okToQt, 1.0e-4);
    EXPECT_EQ(p.refStr, 5.0e7);
    EXPECT_EQ(p.okDelV, 1.0e-11);
    EXPECT_FALSE(p.everyP);
}

// One line of the example changed, with the listing on the console (unit 6)
// as in a real run: the last echo record, then the error block twice (console,
// then listing), then the pause.
struct Defect {
    // Number of the line in the example file, counted from 1.
    int line;
    std::string text;
    // The last record echoed before the check fails, with its carriage-control character still in
    // front. For an echo of several records this is the final one only.
    std::string lastEcho;
    std::vector<std::string> message;
    std::string header = usualHeader;
    // Nonzero only in the Byerlee rows, as that range check is skipped when the offset is zero.
    double offset = 0.0;
};

// With a nonzero offset the Byerlee echo takes four records, and this is the last of them. The
// error block follows it directly.
const std::string byerlyTail = "            their total past offsets)";
// The iConve echo lists the options, and this is the last one. It is the final record before both
// iConve and vTimes errors, since neither failure gets as far as the vTimes echo.
const std::string lastIConveOption = " [OMIT from iXXX.in]   6 = sense & traction from traction pole vectors";
const std::string lastOkDelVNote =
    " [OMIT from iXXX.in]   LINEAR SYSTEMS AND STRESS ERR0RS, AND MAY PREVENT CONVERGENCE!)";

// The codes fill two records of 26 each. The second has no leading blank, so the console swallows
// its first letter and shows "O MS NA ...", while a listing file keeps "MO MS NA ...".
const std::vector<std::string> plateMessage = {
    " In line 13 (after zBAsth, before iConve),",
    " in the first two columns of the line,",
    " define the velocity reference frame by",
    " entering one of the following plate names:",
    " AF AM AN AP AR AS AT AU BH BR BS BU CA CL CO CR EA EU FT GP IN JF JZ KE MA MN ",
    "MO MS NA NB ND NH NI NZ OK ON PA PM PS RI SA SB SC SL SO SS SU SW TI TO WL YA "};
// Comes straight after the two-character code in the echo. The text is the reader's own and not
// copied from the input: the line "na<=====" is still echoed as " na" plus this whole text.
const std::string pltRefText = "<================== pltRef = plate defining velocity reference frame (AF, NA, EU, ...)";

// Each row spoils one line and leaves the earlier ones valid, so the reader gets as far as the
// check in question. The two-valued parameters are mostly spoiled in one layer only, to show that
// a good value in the other does not save them: "4000 -1" fails bCreep on the mantle, "-1.0E-3 0"
// fails cCreep on the crust. A new row needs the exact column layout of the echo, as the
// comparison is by character.
const Defect kDefects[] = {
    {2, "-0.1", "                -0.100 fFric  = coefficient of friction on faults",
     {" negative fault friction fFric is not physical."}},
    {3, "0.", "                 0.000 cFric  = coefficient of friction within blocks",
     {" continuum friction cFric must be positive."}},
    {4, "1.01", "                1.0100 Biot   = effective-pressure coefficient of Biot: 0. (dry) to 1. (wet)",
     {" Biot coefficient must be in range 0.0 to 1.0."}},
    {4, "-0.5", "               -0.5000 Biot   = effective-pressure coefficient of Biot: 0. (dry) to 1. (wet)",
     {" Biot coefficient must be in range 0.0 to 1.0."}},
    {5, "5", byerlyTail, {" Byerlee coefficient must be in range 0.0 to 1.0."}, usualHeader, 2500.0},
    {5, "-0.01", byerlyTail, {" Byerlee coefficient must be in range 0.0 to 1.0."}, usualHeader, 1.0e-3},
    // The missing mantle value of a single number reads as zero.
    {6, "2.3E9 aCreep",
     "   2.30E+09   0.00E+00 aCreep = A for creep = pre-exponential shear stress constant for creep. (crust/mantle)",
     {" aCreep must be positive in each layer."}},
    {7, "4000 -1",
     "      4000.        -1. bCreep = B for creep = activation_energy/R/n (in K). (crust/mantle)",
     {" Negative bCreep in either layer is unphysical."}},
    {8, "-1.0E-3 0",
     "  -1.00E-03   0.00E+00 cCreep = C for creep = rho*g*V_star*eCreep/R (in K/m). (crust/mantle)",
     {" Negative cCreep in either layer is unphysical."}},
    {9, "5.0E8,0",
     "   5.00E+08   0.00E+00 dCreep = D for creep = maximum shear stress under any conditions. (crust/mantle)",
     {" dCreep must be positive in each layer."}},
    {10, "0",
     "              0.000000 eCreep = E for creep = strain-rate exponent for creep (1/n).  (Same for crust and mantle!)",
     {" eCreep must be positive."}},
    {11, "1350 -3.0E-4",
     "      1350.  -3.00E-04 tAdiab, GRADIE = intercept and slope of upper mantle adiabat below plate (K, K/m)",
     {" Negative Kelvin temperature and/or", " negative adiabatic gradient is/are unphysical."}},
    {11, "-1 3.0E-4",
     "        -1.   3.00E-04 tAdiab, GRADIE = intercept and slope of upper mantle adiabat below plate (K, K/m)",
     {" Negative Kelvin temperature and/or", " negative adiabatic gradient is/are unphysical."}},
    {12, "0", "              0.00E+00 zBAsth = depth of base of asthenosphere", {" zBAsth must be positive."}},
    // The code is matched exactly, case included; a short line reads as blanks.
    {13, "na<=====", " na" + pltRefText, plateMessage},
    {13, "N", " N " + pltRefText, plateMessage},
    {14, "7 1.0", lastIConveOption, {" iConve is not one of the values listed."}, iConveHeader},
    {14, "-1", lastIConveOption, {" iConve is not one of the values listed."}, iConveHeader},
    // vTimes is echoed only once it has passed.
    {14, "2 -0.5", lastIConveOption, {" Uninterpretable value for vTimes."}},
    {15, "-1", "             -1.00E+00 trHMax = limit on horizontal tractions applied to base of plate",
     {" trHMax may not be negative."}},
    // A negative sea value stays: only the land value is replaced.
    {16, "-1.0E12 2.0E12",
     "  -1.00E+12   2.00E+12 tauMax = upper limit(s) on subduction zone shear coupling, integrated down-dip (N/m)."
     "  One value: universal. Two values: sea, land.",
     {" tauMax may not be negative."}},
    {16, "-1.0E12",
     "  -1.00E+12  -1.00E+12 tauMax = upper limit(s) on subduction zone shear coupling, integrated down-dip (N/m)."
     "  One value: universal. Two values: sea, land.",
     {" tauMax may not be negative."}},
    {17, "-1", "            -1.000E+00 rhoH2O = density of groundwater, lakes, & oceans",
     {" rhoH2O may not be negative."}},
    {18, "2816",
     "  2.816E+03  0.000E+00 rhoBar = mean density, corrected to 0 degrees Kelvin. (crust/mantle)",
     {" rhoBar must be positive in each layer."}},
    {19, "0", "             0.000E+00 rhoAst = density of asthenosphere", {" rhoAst must be positive."}},
    {20, "-9.8", "            -9.800E+00 gMean  = mean gravitational acceleration (length/s**2)",
     {" gMean must be positive."}},
    {21, "0",
     "             0.000E+00 oneKm  = number of length units needed to make 1 kilometer (e.g., 1000. in SI, 1.D5 in cgs)",
     {" oneKm must be positive."}},
    {22, "0", "             0.000E+00 radius = radius of the planet", {" radius must be positive."}},
    {23, "3.0E-5 -1.0E-6",
     "   3.00E-05  -1.00E-06 alphaT = volumetric thermal expansion (1/V)*(dV/dT). (crust/mantle)",
     {" Negative alphaT in either layer is unphysical."}},
    {24, "2.7",
     "   2.70E+00   0.00E+00 conduc = thermal conductivity, energy/length/s/deg. (crust/mantle)",
     {" conduc must be positive in each layer."}},
    {25, "-7.27E-7 3.2E-8",
     "  -7.27E-07   3.20E-08 radio  = radioactive heat production, energy/volume/s. (crust/mantle)",
     {" Negative radio in either layer is unphysical."}},
    {26, "0", "                    0. tSurf  = surface temperature, on absolute scale (deg. K)",
     {" tSurf must be positive."}},
    {27, "1223 0",
     "      1223.         0. temLim = convecting temperature (Tmax), on absolute scale. (crust/mantle)",
     {" temLim must be positive in each layer."}},
    {28, "0", "                     0 maxItr = maximum iterations within velocity solution",
     {" maxItr must be positive."}},
    {29, "-0.01", "             -0.010000 okToQt = acceptable fractional change in velocity (stops iteration early)",
     {" okToQt may not be negative."}},
    {30, "0",
     "              0.00E+00 refStr = expected mean value of shear stress in plate (used to set stiffness limits)",
     {" refStr must be positive."}},
    {31, "0", lastOkDelVNote, {" okDelV must be positive."}},
};

TEST(ParameterFile, EachRejectedValueIsEchoedThenReportedOnConsoleAndListing) {
    for (const Defect& d : kDefects) {
        SCOPED_TRACE("line " + std::to_string(d.line) + " = \"" + d.text + "\"");
        TestIo t("\n");
        t.input(1, exampleWith(d.line, d.text));
        // Unit 6 makes the console the listing too, so the echo and both copies of the error block
        // land on one screen.
        EXPECT_THROW(lf::readParameterFile(t.io, 1, 6, lf::plateNames, d.offset), lf::FatalStop);
        const std::string block = errorBlock(d.header, d.message);
        // Two blocks in a row are the console message and the listing message; the pause comes
        // after both.
        const std::string expected = shown({d.lastEcho}) + block + block + prompt;
        const std::string screen = t.screen();
        // Only the end is compared, because the echo of the preceding lines is on the screen as
        // well.
        EXPECT_EQ(tail(screen, expected.size()), expected);
    }
}

// Uses a listing on its own unit to tell apart the two copies that look alike when both go to the
// console. The screen then holds one block and no echo, so it can be compared whole.
TEST(ParameterFile, ErrorBlockGoesToConsoleFirstAndThenToTheListingUnit) {
    ListedRun r(exampleWith(3, "0"));
    EXPECT_THROW(r.read(), lf::FatalStop);
    const std::string block = errorBlock(usualHeader, {" continuum friction cFric must be positive."});
    EXPECT_EQ(r.t.screen(), opening + block + prompt);
    const std::string listing = r.listing();
    // In the file the blank record is " \n" and the header keeps its leading blank, unlike the
    // form that errorBlock builds for the console.
    const std::string expectedEnd = "                 0.000 cFric  = coefficient of friction within blocks\n \n" +
                                    usualHeader + "\n continuum friction cFric must be positive.\n";
    EXPECT_EQ(tail(listing, expectedEnd.size()), expectedEnd);
}

TEST(ParameterFile, PlateCodeListInAListingFileKeepsEveryRecordWhole) {
    // The console takes the first character of a record as carriage control;
    // a file keeps it, so the second line of codes begins with its first code.
    ListedRun r(exampleWith(13, "na<================== pltRef"));
    EXPECT_THROW(r.read(), lf::FatalStop);
    std::string expectedEnd = " na" + pltRefText + "\n \n" + usualHeader + "\n";
    // The records are joined unchanged, without shown(), which would drop the M of "MO".
    for (const std::string& line : plateMessage) expectedEnd += line + "\n";
    EXPECT_EQ(tail(r.listing(), expectedEnd.size()), expectedEnd);
}

// One line of the example changed, and accepted.
struct Accepted {
    const char* what;
    int line;
    std::string text;
    double offset;
    // Receives both the filled set and the listing text, so a row can check the stored value, its
    // echo, or the absence of an echo.
    std::function<void(const ParameterSet&, const std::string& listing)> check;
};

// Matches whole records, since line ends are required on both sides. The text may itself contain
// line ends, which then proves that records follow each other directly. The very first line of a
// listing cannot match, as nothing precedes it.
bool hasLine(const std::string& listing, const std::string& line) {
    return listing.find("\n" + line + "\n") != std::string::npos;
}

// Counterpart of kDefects: values on or near the limits, and inputs the reader fills in or alters.
// Some come in pairs with rows there, such as Byerlee 5, which is accepted here with offset 0 and
// rejected there with offset 2500.
const Accepted kAccepted[] = {
    {"fFric zero", 2, "0", 0.0,
     [](const ParameterSet& p, const std::string&) { EXPECT_EQ(p.fFric, 0.0); }},
    {"Biot zero", 4, "0.", 0.0, [](const ParameterSet& p, const std::string&) { EXPECT_EQ(p.Biot, 0.0); }},
    {"Biot one", 4, "1", 0.0, [](const ParameterSet& p, const std::string&) { EXPECT_EQ(p.Biot, 1.0); }},
    {"Byerly out of range but unused without fault offsets", 5, "5", 0.0,
     [](const ParameterSet& p, const std::string& l) {
         EXPECT_EQ(p.Byerly, 5.0);
         EXPECT_TRUE(hasLine(l, "                5.0000 Byerlee coefficient (not used in this run, as all fault "
                                "offsets are zero)."));
     }},
    {"Byerly used where faults have slipped", 5, "0.5", 2500.0,
     [](const ParameterSet& p, const std::string& l) {
         EXPECT_EQ(p.Byerly, 0.5);
         EXPECT_TRUE(hasLine(l, "                0.5000 Byerlee coefficient (0. to 0.999) =\n"
                                "            fractional friction reduction on master fault\n"
                                "            (Other faults have less reduction, in proportion to\n"
                                "            their total past offsets)"));
         // The two forms of the Byerlee echo exclude each other, so the wording for a run without
         // offsets must be absent.
         EXPECT_EQ(l.find("not used"), std::string::npos);
     }},
    {"adiabat of zero intercept and slope", 11, "0 0", 0.0,
     [](const ParameterSet& p, const std::string& l) {
         EXPECT_EQ(p.tAdiab, 0.0);
         EXPECT_EQ(p.gradie, 0.0);
         EXPECT_TRUE(hasLine(l, "         0.   0.00E+00 tAdiab, GRADIE = intercept and slope of upper mantle "
                                "adiabat below plate (K, K/m)"));
     }},
    {"plate NA", 13, "NA", 0.0, [](const ParameterSet& p, const std::string& l) {
         // NA is the third code of the second record in plateMessage: 26 codes in the first, then
         // MO 27, MS 28 and NA 29.
         EXPECT_EQ(p.iPltRef, 29);
         EXPECT_TRUE(hasLine(l, " NA<================== pltRef = plate defining velocity reference frame (AF, NA, "
                                "EU, ...)"));
     }},
    {"plate YA, the last code", 13, "YA", 0.0,
     [](const ParameterSet& p, const std::string&) { EXPECT_EQ(p.iPltRef, 52); }},
    {"static mantle: vTimes 1 whatever follows, and no vTimes echo", 14, "0 -5.0", 0.0,
     [](const ParameterSet& p, const std::string& l) {
         EXPECT_EQ(p.iConve, 0);
         // The -5.0 on the line is ignored for iConve 0. With iConve 2, a negative factor of -0.5
         // is rejected.
         EXPECT_EQ(p.vTimes, 1.0);
         EXPECT_EQ(l.find("vTimes"), std::string::npos);
         // Having the trHMax record directly after the last option shows that no vTimes record
         // stands between them.
         EXPECT_TRUE(hasLine(l, " [OMIT from iXXX.in]   6 = sense & traction from traction pole vectors\n"
                                "              1.00E+06 trHMax"
                                " = limit on horizontal tractions applied to base of plate"));
     }},
    {"moving mantle without a speed factor: vTimes 0", 14, "3", 0.0,
     [](const ParameterSet& p, const std::string& l) {
         // The missing second number reads as 0, which passes because only a negative factor is
         // refused.
         EXPECT_EQ(p.vTimes, 0.0);
         EXPECT_TRUE(hasLine(l, "                0.0000 vTimes = speed factor for convection model identified above"));
     }},
    {"speed factor re-read from the line iConve came from, after a blank line", 14, "\n6 2.5", 0.0,
     [](const ParameterSet& p, const std::string&) {
         // The blank line is skipped in finding iConve, and the factor must then come from the
         // line holding "6 2.5". Reading it from the blank line would give 0, and from the next
         // line the trHMax value.
         EXPECT_EQ(p.iConve, 6);
         EXPECT_EQ(p.vTimes, 2.5);
     }},
    {"one tauMax for sea and land", 16, "1.5E12", 0.0,
     [](const ParameterSet& p, const std::string& l) {
         // A lone value is copied to land before the echo, so both columns show 1.50E+12. For
         // rhoBar or conduc a missing second value stays 0 and is rejected.
         EXPECT_EQ(p.tauMax, (lf::Pair{1.5e12, 1.5e12}));
         EXPECT_TRUE(hasLine(l, "   1.50E+12   1.50E+12 tauMax = upper limit(s) on subduction zone shear coupling, "
                                "integrated down-dip (N/m).  One value: universal. Two values: sea, land."));
     }},
    {"negative land tauMax takes the sea value", 16, "1.0E12 -5", 0.0,
     [](const ParameterSet& p, const std::string&) { EXPECT_EQ(p.tauMax, (lf::Pair{1.0e12, 1.0e12})); }},
    {"title cut at 80 characters", 1, std::string(80, 'T') + "beyond", 0.0,
     [](const ParameterSet& p, const std::string& l) {
         // The input has 86 characters; the last six are dropped both from the stored title and
         // from its echo.
         EXPECT_EQ(p.title, std::string(80, 'T'));
         EXPECT_TRUE(hasLine(l, " " + std::string(80, 'T')));
     }},
    {"everyP true", 32, ".TRUE.", 0.0, [](const ParameterSet& p, const std::string& l) {
         EXPECT_TRUE(p.everyP);
         EXPECT_TRUE(hasLine(l, "                     T everyP = should nodal velocities be output in every "
                                "iteration? (for convergence studies)"));
     }},
};

TEST(ParameterFile, ValuesAtTheEdgesAreAccepted) {
    for (const Accepted& a : kAccepted) {
        SCOPED_TRACE(a.what);
        ListedRun r(exampleWith(a.line, a.text));
        // Declared outside the macro because the statement passed to ASSERT_NO_THROW has its own
        // scope, and the check needs the result afterwards.
        ParameterSet p;
        // An ASSERT rather than an EXPECT: if a row throws, p was never filled, so the test ends
        // there and the remaining rows are not run.
        ASSERT_NO_THROW(p = r.read(a.offset));
        a.check(p, r.listing());
    }
}

TEST(ParameterFile, BlankLineBeforeAFreeFormatValueShiftsTheReadingToTheNextLine) {
    // The value of cFric comes from the line after the blank one; all later
    // lines keep their meaning, so the echo is that of the unchanged file.
    ListedRun r(exampleWith(3, "\n" + exampleLine(3)));
    const ParameterSet p = r.read();
    EXPECT_EQ(p.cFric, 0.85);
    // everyP is on the last line read, so its value also shows that the reading has not slipped
    // out of step.
    EXPECT_FALSE(p.everyP);
    EXPECT_EQ(r.listing(), lf::test::readFile(echoFixture));
}

TEST(ParameterFile, LineWithoutANumberWhereAPairIsReadStopsWithMessageOnTheListingUnit) {
    // Unlike a free-format read, the line reader takes exactly one line: a
    // blank line before a pair is that pair's line.
    const std::vector<std::string> lines = {"no numbers here", ""};
    for (const std::string& bad : lines) {
        SCOPED_TRACE("line 6 = \"" + bad + "\"");
        ListedRun r(exampleWith(6, bad + "\n" + exampleLine(6)));
        EXPECT_THROW(r.read(), lf::FatalStop);
        // Ends with the rejected line padded with blanks to 132 characters: "no numbers here" has
        // 15 and gets 117 more, and the empty line becomes 132 blanks. "ERR0R" is spelled with a
        // zero, and the comparison depends on it.
        const std::string expectedEnd =
            "                0.0000 Byerlee coefficient (not used in this run, as all fault offsets are zero).\n"
            " \n"
            " ERR0R: A LINE OF PARAMETER INPUT WHICH WAS SUPPOSED TO CONTAIN 1~ 2 NUMBERS\n"
            " COULD NOT BE INTERPRETED.  LINE FOLLOWS:\n " +
            (bad + std::string(132 - bad.size(), ' ')) + "\n";
        EXPECT_EQ(tail(r.listing(), expectedEnd.size()), expectedEnd);
        // The console gets the pause but no message, unlike the range checks, which report in both
        // places.
        EXPECT_EQ(r.t.screen(), opening + prompt);
    }
}

TEST(ParameterFile, FileMissingEmptyOrEndingBeforeItsSecondValueStopsWithConsoleMessage) {
    struct Case {
        const char* what;
        bool exists;
        std::string text;
        // False where the title itself could not be read, in which case the listing must stay
        // empty.
        bool titleEchoed;
    };
    // Failures up to and including the second line share one message. The blank lines in the
    // fourth case do not count as a value: the free-format read passes over them and meets the end
    // of the file.
    const Case cases[] = {
        {"no such file", false, "", false},
        {"empty file", true, "", false},
        {"only a title line", true, "A title and nothing else\n", true},
        {"title and blank lines", true, "A title\n\n   \n", true},
        {"unreadable fFric", true, "A title\nfFric 0.17\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestIo t("\n");
        const std::string listPath = t.output(listUnit, "listing.txt");
        if (c.exists) t.input(1, c.text);
        else t.io.env.fortVars["FORT1"] = t.dir.file("absent.params");
        EXPECT_THROW(lf::readParameterFile(t.io, 1, listUnit, lf::plateNames, 0.0), lf::FatalStop);
        EXPECT_EQ(t.screen(), opening +
                                  shown({" ERROR: File not found, or file is empty,", " or file is too short."}) +
                                  prompt);
        // The message is the console's alone; the listing has the title echo
        // and the header block when the title was read.
        const std::string listing = lf::test::readFile(listPath);
        EXPECT_EQ(listing.find("ERROR"), std::string::npos);
        if (c.titleEchoed) {
            // The trailing "\n " shows that another record begins after the heading, which is the
            // title itself.
            EXPECT_NE(listing.find(" [OMIT from iXXX.in] Title of parameter set =\n "), std::string::npos);
            EXPECT_NE(listing.find("========== Strategic parameters"), std::string::npos);
        } else {
            EXPECT_EQ(listing, "");
        }
    }
}

// From the third line on, a value that cannot be read raises IoError, not FatalStop, and brings
// neither a message nor a pause. Pairs differ: a line without numbers gives the FatalStop tested
// above, and only a missing line gives IoError.
TEST(ParameterFile, FailedReadAfterTheSecondLineIsARunTimeInputError) {
    struct Case {
        const char* what;
        std::string text;
    };
    auto firstLines = [&](int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) s += exampleLine(i) + "\n";
        return s;
    };
    const Case cases[] = {
        {"unreadable cFric", exampleWith(3, "zero")},
        {"integer maxItr written with a point", exampleWith(28, "60.5")},
        {"unreadable logical everyP", exampleWith(32, "yes")},
        {"end of file before the reference plate", firstLines(12)},
        {"end of file in a free-format value", firstLines(20)},
        {"end of file where a pair is read", firstLines(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListedRun r(c.text);
        EXPECT_THROW(r.read(), lf::IoError);
        // The prompt is absent here, which distinguishes this path from the stops that wait for
        // Enter.
        EXPECT_EQ(r.t.screen(), opening);
        // The everyP case gets past the okDelV echo, whose note contains "ERR0RS" with a zero.
        // That does not match this search, so the check holds for that listing too.
        EXPECT_EQ(r.listing().find("ERROR"), std::string::npos);
    }
}

} // namespace
