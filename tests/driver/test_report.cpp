// What a run says beside its fixed texts: the dataset notes, the summary on
// standard error, the JSON report, and the options that ask for them or keep
// the run from waiting.
// Labels: e2e
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/report.h"
#include "lib/grid_generator.h"
#include "support/small_case.h"
#include "support/test_io.h"

namespace lf::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Keyboard input for the runs that do pause; batch runs are given an empty keyboard instead.
const std::string fourEnters = "\n\n\n\n";

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The rows of the results table in a log.
std::size_t tableRows(const std::string& log) {
    // A row is told by a node number followed by two values with exactly four decimals, as in "  1
    // 10.0000   30.0000 ". The heading and the indented warnings do not have that shape. Being
    // static, the expression is compiled once.
    static const std::regex row("^ +[0-9]+ +-?[0-9]+\\.[0-9]{4} +-?[0-9]+\\.[0-9]{4} ");
    std::istringstream in(log);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) n += std::regex_search(line, row);
    return n;
}

// Writes a grid as text: a line with first longitude, step and last longitude, the same for
// latitude, then the values of f. Rows run from north to south and each row from west to east, so
// f is asked for lat1 first.
std::string dataset(double lon0, double lon1, double lat0, double lat1, double d,
                    const std::function<double(double, double)>& f) {
    std::ostringstream s;
    s << lon0 << ' ' << d << ' ' << lon1 << '\n' << lat0 << ' ' << d << ' ' << lat1 << '\n';
    // Both ends count, hence 1, and the further 0.5 makes the cut to int round to nearest. From
    // -100 to 100 by 5 this is 40 + 1.5 = 41.5, so 41 columns; from -60 to 60 it is 25.5, so 25
    // rows.
    const int nLon = static_cast<int>((lon1 - lon0) / d + 1.5), nLat = static_cast<int>((lat1 - lat0) / d + 1.5);
    char b[32];
    for (int i = 0; i < nLat; ++i)
        for (int j = 0; j < nLon; ++j) {
            std::snprintf(b, sizeof b, "%.6g", f(lon0 + j * d, lat1 - i * d));
            s << b << (j + 1 < nLon ? ' ' : '\n');
        }
    return s.str();
}

constexpr double rad = 0.0174532925199433;

// A global shell of 162 nodes, every heat-flow marked for replacement, under
// datasets that make the log hold warnings and errors and put nodes at the
// limits: the elevations cover only part of the globe (nodes far and slightly
// outside), high land on a thin crust cannot be balanced, some heat-flows lie
// beyond both bounds and some crusts beyond both limits.
struct FlaggedCase {
    // Stands first because the constructor writes its files through it, and so it is also the last
    // member to be destroyed.
    TempDir dir;
    std::string log, params, grid, elevation, heatFlow, age, crust, mantle, output;
    // Not-a-number stands for "no constant wanted" and selects the varying mantle field; any other
    // value fills the whole mantle grid. It has to be tested with isnan, since it compares unequal
    // even to itself.
    explicit FlaggedCase(double mantleValue = std::nan("")) {
        log = dir.file("run.log");
        params = dir.write("earth.params", readFile(std::string(LF_SOURCE_DIR) + "/examples/earth.params"));
        tools::ShellOptions o;
        o.frequency = 4;
        // 0.3 is the value that marks a heat-flow for replacement, so every node takes its
        // heat-flow from the dataset below.
        o.values.heatFlow = 0.3;
        const tools::GeneratedGrid g = tools::makeGlobalShell(o);
        grid = writeFegFile(dir, "shell.feg", g.grid, g.nodal);
        // The sine exceeds 0.5 from about 30 E to the grid's eastern edge at 100 E: 8000 m there,
        // -4000 m elsewhere. Nodes beyond 100 degrees east or west, or beyond 60 degrees north or
        // south, fall outside.
        elevation = dir.write("elevation.grd", dataset(-100, 100, -60, 60, 5, [](double lon, double) {
                                  return std::sin(lon * rad) > 0.5 ? 8000.0 : -4000.0;
                              }));
        // North of 30 N the value is below the lower bound of 0, south of 30 S it is above the
        // upper bound of 0.3, and between them it is ordinary.
        heatFlow = dir.write("heatflow.grd", dataset(-180, 180, -90, 90, 10, [](double, double lat) {
                                 return lat > 30 ? -0.01 : (lat < -30 ? 0.5 : 0.07);
                             }));
        age = dir.write("age.grd", dataset(-180, 180, -90, 90, 10, [](double, double) { return 250.0; }));
        // 90000 m is above the upper limit of 75000 m and 3000 m below the lower limit of 6570 m;
        // the 7000 m between lies just within them.
        crust = dir.write("crust.grd", dataset(-180, 180, -90, 90, 10, [](double lon, double) {
                              return lon > 120 ? 90000.0 : (lon < -120 ? 3000.0 : 7000.0);
                          }));
        // The varying field runs from 0.5 - 0.9 = -0.4 at the south pole to 1.4 at the north pole.
        // That span of 1.8 is the one the note on the mantle dataset must quote.
        mantle = dir.write("mantle.grd", dataset(-180, 180, -90, 90, 10, [mantleValue](double, double lat) {
                               return std::isnan(mantleValue) ? 0.5 + lat / 100 : mantleValue;
                           }));
        output = dir.file("filled.feg");
    }
    // Options go in front, so they shift every file name: name i stands at index options + i,
    // counting an option's value as an argument of its own. The tests below that replace or cut
    // off a name rely on this.
    std::vector<std::string> args(std::vector<std::string> options = {}) const {
        std::vector<std::string> a = {log, params, grid, elevation, heatFlow, age, crust, mantle, output};
        a.insert(a.begin(), options.begin(), options.end());
        return a;
    }
};

struct Outputs {
    ExeResult r;
    std::string log, grid;
};

// Runs the program on the case and collects its texts. The log and the new grid of an earlier run
// are removed first, so that they cannot pass for results of this one; a report file is left
// alone.
Outputs runCase(const FlaggedCase& c, const std::vector<std::string>& options, const std::string& keyboard) {
    fs::remove(c.log);
    fs::remove(c.output);
    Outputs o;
    o.r = runExe(c.args(options), {}, keyboard);
    o.log = readFile(c.log);
    o.grid = readFile(c.output);
    return o;
}

// The number that follows `label` in the summary line that begins with `line`.
long summaryNumber(const std::string& err, const std::string& line, const std::string& label) {
    // An empty `line` matches the first summary line, whatever it is about; the node count is
    // looked up that way.
    const auto at = err.find("lithfill2023: summary: " + line);
    // -1 can never be a count, so a missing line or label fails the comparison with the log
    // instead of passing as zero.
    if (at == std::string::npos) return -1;
    // Kept in a named variable because the match results point into it until the number is read.
    // Cutting at the line end stops a label from being found in a later summary line.
    const std::string text = err.substr(at, err.find('\n', at) - at);
    std::smatch m;
    // The number may stand on either side: "far outside" yields 12 from "far outside 12" as well
    // as from "12 far outside". The label is used as a regular expression, so callers must escape
    // signs such as + and *.
    if (!std::regex_search(text, m, std::regex(label + " ?([0-9]+)")) &&
        !std::regex_search(text, m, std::regex("([0-9]+) " + label)))
        return -1;
    return std::stol(m[1]);
}

TEST(Report, OptionsLeaveStandardOutputTheLogAndTheNewGridAsTheyAre) {
    FlaggedCase c;
    const Outputs base = runCase(c, {}, fourEnters);
    ASSERT_EQ(base.r.status, 0) << base.r.err;
    // Makes sure that the compared log holds error texts and not only plain table rows.
    ASSERT_NE(base.log.find("IS NOT ISOSTATIC"), std::string::npos);
    const std::string report = c.dir.file("report.json");
    const std::vector<std::vector<std::string>> optionSets = {
        {"--report", report}, {"--quiet"}, {"--batch"}, {"--batch", "--quiet", "--report", report}};
    for (const auto& options : optionSets) {
        // Looks at the first option only, so a batch set in the list above must begin with
        // --batch.
        const bool batch = options[0] == "--batch";
        // A batch run reads no keyboard at all.
        const Outputs o = runCase(c, options, batch ? "" : fourEnters);
        const std::string where = ::testing::PrintToString(options);
        ASSERT_EQ(o.r.status, 0) << where << o.r.err;
        EXPECT_EQ(o.r.out, base.r.out) << where;
        // Compared as whole texts: the log can hold neither the options nor anything else that
        // differs between runs, such as a time.
        EXPECT_EQ(o.log, base.log) << where;
        EXPECT_EQ(o.grid, base.grid) << where;
        const bool quiet = std::find(options.begin(), options.end(), "--quiet") != options.end();
        // These datasets hold no likely mistake, so a quiet run says nothing.
        if (quiet) {
            EXPECT_EQ(o.r.err, "") << where;
        }
    }
}

TEST(Report, TheSummaryAndTheReportCountWhatTheLogHolds) {
    FlaggedCase c;
    const std::string reportPath = c.dir.file("report.json");
    const Outputs o = runCase(c, {"--batch", "--report", reportPath}, "");
    ASSERT_EQ(o.r.status, 0) << o.r.err;
    const std::string& err = o.r.err;

    // Every dataset has its note, in the order they are read; the mantle note
    // says which kind was taken and why.
    std::size_t at = 0;
    for (const char* unit : {"unit 3 ", "unit 4 ", "unit 7 ", "unit 11 ", "unit 12 "}) {
        const auto p = err.find(std::string("lithfill2023: ") + unit, at);
        ASSERT_NE(p, std::string::npos) << unit << err;
        at = p;
    }
    EXPECT_NE(err.find("taken as S-wave travel-time anomalies (kind 1): the values span 1.8, less than 100"),
              std::string::npos)
        << err;
    EXPECT_EQ(countOf(err, "check:"), 0u) << err;

    const std::size_t rows = tableRows(o.log);
    const std::size_t far = countOf(o.log, "IS FAR OUTSIDE DATA GRID(S)."),
                      slight = countOf(o.log, "IS SLIGHTLY OUTSIDE DATA GRID(S)."),
                      notIsostatic = countOf(o.log, "IS NOT ISOSTATIC WITH RISE:"),
                      noAdiabat = countOf(o.log, "DOES NOT CONNECT TO ASTHENOSPHERE ADIABAT");
    ASSERT_GT(far, 0u);
    ASSERT_GT(slight, 0u);
    ASSERT_GT(notIsostatic, 0u);

    EXPECT_EQ(summaryNumber(err, "", "nodes computed"), 162);
    EXPECT_EQ(summaryNumber(err, "warnings", "far outside"), static_cast<long>(far));
    EXPECT_EQ(summaryNumber(err, "warnings", "slightly outside"), static_cast<long>(slight));
    EXPECT_EQ(summaryNumber(err, "errors", "not isostatic"), static_cast<long>(notIsostatic));
    EXPECT_EQ(summaryNumber(err, "errors", "not connecting"), static_cast<long>(noAdiabat));
    EXPECT_NE(err.find("lithfill2023: summary: log: \"" + c.log + "\"\n"), std::string::npos) << err;
    EXPECT_NE(err.find("lithfill2023: summary: new grid: \"" + c.output + "\"\n"), std::string::npos) << err;
    EXPECT_NE(err.find("lithfill2023: summary: report: \"" + reportPath + "\"\n"), std::string::npos) << err;

    const json j = json::parse(readFile(reportPath));
    EXPECT_TRUE(j["completed"].get<bool>());
    EXPECT_TRUE(j["stopped"].is_null());
    EXPECT_EQ(j["nodes"], 162);
    EXPECT_EQ(j["gridNodes"], 162);
    EXPECT_EQ(j["warnings"]["farOutsideDataGrids"], far);
    EXPECT_EQ(j["warnings"]["slightlyOutsideDataGrids"], slight);
    EXPECT_EQ(j["errors"]["notIsostaticWithRise"], notIsostatic);
    EXPECT_EQ(j["errors"]["notConnectingToAdiabat"], noAdiabat);
    // The limits as the summary gives them; these datasets put nodes at four of them.
    const std::pair<const char*, const char*> limits[] = {
        {"heatFlowLower", "heat-flow lower"},          {"crustalThicknessLower", "crustal thickness lower"},
        {"chemicalDensity", "chemical density \\+-50 kg/m\\*\\*3"}, {"lithosphereThickness", "400000 m"}};
    for (const auto& [key, label] : limits)
        EXPECT_EQ(j["limits"][key].get<long>(), summaryNumber(err, "nodes at limits", label)) << key;
    EXPECT_GT(j["limits"]["heatFlowLower"].get<long>(), 0);
    EXPECT_GT(j["limits"]["heatFlowUpper"].get<long>(), 0);
    EXPECT_GT(j["limits"]["crustalThicknessLower"].get<long>(), 0);
    EXPECT_GT(j["limits"]["crustalThicknessUpper"].get<long>(), 0);
    EXPECT_GE(j["limits"]["chemicalDensity"].get<std::size_t>(), notIsostatic);
    EXPECT_EQ(rows, 162u);

    ASSERT_EQ(j["datasets"].size(), 5u);
    const int units[] = {3, 4, 7, 11, 12};
    for (std::size_t i = 0; i < 5; ++i) {
        const json& d = j["datasets"][i];
        EXPECT_EQ(d["unit"], units[i]);
        EXPECT_EQ(d["format"], "text");
        EXPECT_EQ(d["missing"], 0);
        EXPECT_TRUE(d["checks"].empty());
    }
    EXPECT_EQ(j["datasets"][0]["path"], c.elevation);
    EXPECT_EQ(j["datasets"][0]["nLon"], 41);
    EXPECT_EQ(j["datasets"][0]["nLat"], 25);
    EXPECT_EQ(j["datasets"][0]["min"], -4000.0);
    EXPECT_EQ(j["datasets"][0]["max"], 8000.0);
    EXPECT_EQ(j["mantleGridKind"], 1);
    for (const char* field : {"ELEV", "dQdTdA", "zMNode", "tLNode", "chemical_Delta_rho", "cooling_curvature"}) {
        const json& f = j["fields"][field];
        EXPECT_LE(f["min"].get<double>(), f["median"].get<double>()) << field;
        EXPECT_LE(f["median"].get<double>(), f["max"].get<double>()) << field;
    }
    EXPECT_EQ(j["fields"]["zMNode"]["min"], 6570.0);
    EXPECT_EQ(j["fields"]["zMNode"]["max"], 75000.0);
    for (const char* phase : {"parameters", "grid", "verification", "datasets", "nodes", "output"})
        EXPECT_GE(j["seconds"][phase].get<double>(), 0.0) << phase;
    EXPECT_EQ(j["log"], c.log);
    EXPECT_EQ(j["newGrid"], c.output);
}

TEST(Report, WrittenAlsoWhenTheRunStopsSayingWhereAndWhy) {
    // A mantle so fast that the first column reaches below the reference
    // column: the fatal stop of the node loop.
    {
        FlaggedCase c(-6.0);
        const std::string reportPath = c.dir.file("stop.json");
        const Outputs o = runCase(c, {"--batch", "--report", reportPath}, "");
        ASSERT_EQ(o.r.status, 1) << o.r.err;
        EXPECT_EQ(countOf(o.r.err, "summary:"), 0u) << o.r.err;   // no summary for a run that did not complete
        const json j = json::parse(readFile(reportPath));
        EXPECT_FALSE(j["completed"].get<bool>());
        EXPECT_EQ(j["exitStatus"], 1);
        EXPECT_EQ(j["stopped"]["where"], "nodes");
        EXPECT_NE(j["stopped"]["why"].get<std::string>().find("fatal stop"), std::string::npos);
        // The JSON value is searched as dumped text, so the check does not depend on how the
        // console lines are divided.
        EXPECT_NE(j["stopped"]["console"].dump().find("IN SUBPROGRAM SQUEEZ, PARAMETER nDRef"), std::string::npos)
            << j["stopped"].dump();
        EXPECT_EQ(j["datasets"].size(), 5u);
        // A column that stops the run leaves no row, and it must not be counted as a node either.
        EXPECT_EQ(j["nodes"].get<std::size_t>(), tableRows(o.log));
        // Only phases that were entered have a time: the node loop was, the output was not.
        EXPECT_TRUE(j["seconds"].contains("nodes"));
        EXPECT_FALSE(j["seconds"].contains("output"));
        EXPECT_TRUE(j["newGrid"].is_null());
        EXPECT_EQ(j["log"], c.log);
    }
    // A dataset that cannot be read: the run-time error, after the notes of
    // the datasets before it.
    {
        FlaggedCase c;
        const std::string reportPath = c.dir.file("stop.json");
        auto a = c.args({"--report", reportPath});
        // Two arguments for --report come first, and the ages are name 5 counted from 0, so this
        // is a[7].
        a[2 + 5] = c.dir.file("no-such-ages.grd");
        const ExeResult r = runExe(a, {}, fourEnters);
        ASSERT_EQ(r.status, 2) << r.err;
        // The search for a line end starts at the last character but one, which skips the final
        // newline and finds the one before the last line. If there is none, npos + 1 wraps to 0
        // and the whole text is taken.
        const std::string lastLine = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
        EXPECT_EQ(lastLine.rfind("lithfill2023: run-time error on unit 7 (file \"" + a[7] + "\")", 0), 0u) << r.err;
        const json j = json::parse(readFile(reportPath));
        EXPECT_EQ(j["exitStatus"], 2);
        EXPECT_EQ(j["stopped"]["where"], "datasets");
        EXPECT_NE(j["stopped"]["why"].get<std::string>().find("unit 7"), std::string::npos);
        // Only the elevations and the heat-flow come before the ages. The mantle grid was not
        // reached, so its kind is null, while the finite element grid had already been read and
        // its node count is known.
        EXPECT_EQ(j["datasets"].size(), 2u);
        EXPECT_TRUE(j["mantleGridKind"].is_null());
        EXPECT_EQ(j["nodes"], 0);
        EXPECT_TRUE(j["fields"].empty());
        EXPECT_EQ(j["gridNodes"], 162);
    }
}

// The lines of standard error, each of which must be one of ours.
void expectEveryLineOurs(const std::string& err) {
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) EXPECT_EQ(line.rfind("lithfill2023: ", 0), 0u) << line;
    EXPECT_EQ(err.find_first_of("\x1b\x07\xff\xfe"), std::string::npos) << err;
}

std::string fromHex(const std::string& h) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) bytes += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return bytes;
}

// Names that hold a line end, ESC, BEL, a quote, a backslash, bytes that are
// not UTF-8 and valid UTF-8: standard error shows each as an escape (valid
// UTF-8 as it is) and keeps every line one of ours, and the report gives the
// names back byte for byte.
TEST(Report, NamesWithControlsAndBytesThatAreNotUtf8AreEscapedOnStandardErrorAndKeptInTheReport) {
    {
        FlaggedCase c;
        const std::string dir = c.dir.path.string();
        c.log = c.dir.file("run\xff\n\x1b[2J.log");
        c.elevation = c.dir.write("\xc3\xa9l\xc3\xa9vation.grd", readFile(c.elevation));
        const std::string reportPath = c.dir.file("r\"\\.json");
        const ExeResult r = runExe(c.args({"--batch", "--report", reportPath}), {}, "");
        ASSERT_EQ(r.status, 0) << r.err;
        expectEveryLineOurs(r.err);
        EXPECT_NE(r.err.find("lithfill2023: summary: log: \"" + dir + "/run\\xff\\n\\x1b[2J.log\"\n"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("lithfill2023: summary: report: \"" + dir + "/r\\\"\\\\.json\"\n"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("lithfill2023: unit 3 (file \"" + c.elevation + "\"): elevations"), std::string::npos)
            << r.err;
        const json j = json::parse(readFile(reportPath));
        EXPECT_EQ(j["log"], dir + "/run\\xff\n\x1b[2J.log");
        EXPECT_EQ(j["rawBytes"].size(), 1u) << j["rawBytes"].dump();
        EXPECT_EQ(fromHex(j["rawBytes"]["/log"].get<std::string>()), c.log);
        EXPECT_EQ(j["datasets"][0]["path"], c.elevation);
        EXPECT_EQ(readFile(c.log).rfind("Log file of a run of Lithfill2023:", 0), 0u);
    }
    {
        FlaggedCase c;
        const std::string dir = c.dir.path.string();
        c.age = c.dir.file("no\nsuch\x07\xfe.grd");
        const std::string reportPath = c.dir.file("stop.json");
        const ExeResult r = runExe(c.args({"--batch", "--report", reportPath}), {}, "");
        ASSERT_EQ(r.status, 2) << r.err;
        expectEveryLineOurs(r.err);
        const std::string lastLine = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
        const std::string error = "lithfill2023: run-time error on unit 7 (file \"" + dir + "/no\\nsuch\\x07\\xfe.grd\"): ";
        EXPECT_EQ(lastLine.rfind(error, 0), 0u) << r.err;
        const json j = json::parse(readFile(reportPath));
        EXPECT_EQ(j["stopped"]["why"].get<std::string>() + "\n", lastLine);
        EXPECT_EQ(j["rawBytes"], json::object());
    }
}

// The parameter file is no exception: in a batch run a unit that nothing
// names is not a missing file (that one has its stop).
TEST(Report, ABatchRunWithoutAParameterFileNameIsARunTimeErrorNamingUnit1) {
    FlaggedCase c;
    const auto a = c.args({"--batch"});
    const ExeResult r = runExe({a[0], a[1]}, {}, "");   // the log's name only
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.out.find("File not found"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.rfind("lithfill2023: run-time error on unit 1: no file named for the unit", 0), 0u) << r.err;
}

TEST(Report, ABatchRunWithAUnitLeftWithoutANameFailsNamingTheUnit) {
    FlaggedCase c;
    const std::string reportPath = c.dir.file("batch.json");
    auto a = c.args({"--batch", "--report", reportPath});
    // Three arguments belong to the options, and the four names after them are the log, the
    // parameters, the grid and the elevations.
    a.resize(3 + 4);   // names up to the elevations: the heat-flow has none
    const ExeResult r = runExe(a, {}, "");
    EXPECT_EQ(r.status, 2);
    // In a batch run the question for a name must not appear at all, since nobody is there to
    // answer it.
    EXPECT_EQ(countOf(r.out, "File name missing"), 0u) << r.out;
    EXPECT_NE(r.err.find("lithfill2023: run-time error on unit 4: no file named for the unit"), std::string::npos)
        << r.err;
    // Every pause before it wrote its prompt without waiting.
    EXPECT_EQ(countOf(r.out, "Press [Enter].."), 3u);
    const json j = json::parse(readFile(reportPath));
    EXPECT_EQ(j["stopped"]["where"], "datasets");
    EXPECT_NE(j["stopped"]["why"].get<std::string>().find("unit 4"), std::string::npos);

    // The output grid's question is replaced in the same way.
    a = c.args({"--batch"});
    // The new grid is the last name, so dropping it leaves every other unit named.
    a.pop_back();
    const ExeResult o = runExe(a, {}, "");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("run-time error on unit 14: no file named"), std::string::npos) << o.err;
}

TEST(Report, AWrongOptionEndsTheProgramBeforeAnythingHappens) {
    FlaggedCase c;
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"--frobnicate"}, {"--batch", "--verbose"}}) {
        const ExeResult r = runExe(c.args(options), {}, fourEnters);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "lithfill2023: unknown option \"" + options.back() + "\" (see --help)\n");
        EXPECT_FALSE(fs::exists(c.log));
    }
    const ExeResult help = runExe({"--help"}, {}, "");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: lithfill2023 [options] [log]", 0), 0u) << help.out;
    const ExeResult version = runExe({"--version"}, {}, "");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "lithfill2023 2022.12.10 (version of 10 December 2022)\n");

    // The usage and the version are the whole output: when it cannot be
    // written the program says so and fails.
    for (const char* option : {"--help", "-h", "--version"}) {
        RunSetup full;
        full.screen = "/dev/full";
        const ExeResult r = runExe({option}, full);
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_EQ(r.err.rfind("lithfill2023: run-time error (file \"standard output\"): cannot write the ", 0), 0u)
            << option << ": " << r.err;
    }

    // After "--" a name that begins with "--" is a file name.
    auto a = c.args({"--batch", "--"});
    a[2] = c.dir.file("--odd.log");
    const ExeResult r = runExe(a, {}, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(c.dir.file("--odd.log")));
}

TEST(Report, AFloatingPointFaultLeavesTheReportThatSaysItWasNotWritten) {
    FlaggedCase c;
    std::string p = readFile(c.params);
    const auto at = p.find("9.800E+00 gMean");
    ASSERT_NE(at, std::string::npos);
    // Replaces the nine characters of 9.800E+00. The new value is still below the largest double,
    // about 1.8E+308, so it can be read as a number; it is the arithmetic with it that overflows.
    p.replace(at, 9, "1.000E+308");
    auto a = c.args({"--batch", "--report", c.dir.file("fault.json")});
    // Index 4 is the parameter file: three option arguments, then the log, then the parameters.
    a[4] = c.dir.write("huge-g.params", p);
    c.dir.write("fault.json", "{\"completed\": true}\n");   // an earlier run's
    const ExeResult r = runExe(a, {}, "");
    ASSERT_EQ(r.status, 3) << r.err;
    const json j = json::parse(readFile(c.dir.file("fault.json")));
    EXPECT_FALSE(j["completed"].get<bool>());
    // The process ended with 3, but the report holds null. A reader must take null as a run that
    // never came to record its end, not as success, and the earlier run's "completed" must be
    // gone.
    EXPECT_TRUE(j["exitStatus"].is_null());
    EXPECT_NE(j["stopped"]["why"].get<std::string>().find("floating-point fault"), std::string::npos);

    // A report that cannot be written ends the program before the run begins.
    const ExeResult d = runExe(c.args({"--report", c.dir.path.string()}), {}, fourEnters);
    // A directory cannot be opened as a report file. The empty standard output shows that the
    // check comes before the first prompt.
    EXPECT_EQ(d.status, 2);
    EXPECT_EQ(d.out, "");
    EXPECT_EQ(d.err.rfind("lithfill2023: run-time error (file \"" + c.dir.path.string() + "\"): cannot create the report file", 0), 0u)
        << d.err;
}

TEST(Report, ACheckShowsEvenInAQuietRunAndNeverStopsIt) {
    FlaggedCase c;
    const Outputs base = runCase(c, {"--batch"}, "");
    // Shows that the case runs to its normal end before the heat-flow is changed. The new dataset
    // goes to the same path, so the arguments stay valid; its values run from 30 to 90, where the
    // case otherwise has 0.07.
    ASSERT_EQ(base.r.status, 0) << base.r.err;
    // The heat-flow in mW/m**2.
    c.dir.write("heatflow.grd", dataset(-180, 180, -90, 90, 10, [](double, double lat) { return 60 + lat / 3; }));
    const std::string reportPath = c.dir.file("check.json");
    const Outputs o = runCase(c, {"--batch", "--quiet", "--report", reportPath}, "");
    ASSERT_EQ(o.r.status, 0) << o.r.err;
    // The check must open the error output, and the single line end counted below makes it the
    // only line: --quiet drops the notes and the summary but not this.
    EXPECT_EQ(o.r.err.rfind("lithfill2023: check: unit 4 (file \"" + c.heatFlow + "\"): heat-flow: ", 0), 0u) << o.r.err;
    EXPECT_NE(o.r.err.find("mW/m**2?"), std::string::npos) << o.r.err;
    EXPECT_EQ(countOf(o.r.err, "\n"), 1u) << o.r.err;
    const json j = json::parse(readFile(reportPath));
    // Index 1 is the heat-flow, the second dataset read; its neighbour, the elevations, must not
    // be given a check as well.
    EXPECT_EQ(j["datasets"][1]["checks"].size(), 1u);
    EXPECT_TRUE(j["datasets"][0]["checks"].empty());
}

} // namespace
} // namespace lf::test

namespace lf::test {
namespace {

// The summary's three count lines and the report's three groups, made from
// the column-flag table, are the texts and the keys, in the order, they have
// always had.
TEST(Report, TheFlagCountsKeepTheirTextsKeysAndOrder) {
    RunFacts f;
    f.tally.nodes = 99;
    for (std::size_t i = 0; i < f.tally.counts.size(); ++i) f.tally.counts[i] = static_cast<int>(11 * (i + 1));
    const std::string s = summaryText(f, "");
    for (const char* line :
         {"warnings in the log: 11 far outside data grid(s), 22 slightly outside data grid(s)\n",
          "errors in the log: 33 not isostatic with rise, 44 not connecting to the asthenosphere adiabat\n",
          "nodes at limits: heat-flow lower 55, upper 66; crustal thickness lower 77, upper 88; chemical density "
          "+-50 kg/m**3 99; total lithosphere thickness 400000 m 110\n"})
        EXPECT_NE(s.find(line), std::string::npos) << line << "\nin:\n" << s;
    const json j = json::parse(reportJson(f));
    EXPECT_EQ(j["warnings"].dump(), R"({"farOutsideDataGrids":11,"slightlyOutsideDataGrids":22})");
    EXPECT_EQ(j["errors"].dump(), R"({"notConnectingToAdiabat":44,"notIsostaticWithRise":33})");
    const nlohmann::ordered_json o = nlohmann::ordered_json::parse(reportJson(f));
    EXPECT_EQ(o["limits"].dump(), R"({"heatFlowLower":55,"heatFlowUpper":66,"crustalThicknessLower":77,)"
                                  R"("crustalThicknessUpper":88,"chemicalDensity":99,"lithosphereThickness":110})");
    EXPECT_EQ(o["errors"].dump(), R"({"notIsostaticWithRise":33,"notConnectingToAdiabat":44})");
}

} // namespace
} // namespace lf::test
