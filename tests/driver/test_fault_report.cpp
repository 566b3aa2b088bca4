// Whole runs of the built program that end with a floating-point fault: absurd
// but readable inputs. The report keeps its first line, says where the run
// was, and the run ends with status 3, the log holding what was written before
// and no new grid. The new grid cannot fault while it is written: every value
// it writes has been computed (or written to the log) the same way before.
// Labels: e2e
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "common/capacities.h"
#include "common/fields.h"
#include "grid/grid_reader.h"
#include "support/small_case.h"
#include "support/test_io.h"

namespace lf::test {
namespace {

const std::string overflow = "\nlithfill2023: floating-point overflow; the run is ended.\n";

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    const auto at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

// Where the dataset below holds its extreme values.
double extremeLon = 0, extremeLat = 0;

// Values near the largest double, of alternating signs from one column to the
// next, in the cells around (extremeLon, extremeLat); zero elsewhere. Sampling
// there takes the difference of two of them, which overflows.
double extremesAroundOnePoint(double lon, double lat) {
    if (std::fabs(lon - extremeLon) > 20.0 || std::fabs(lat - extremeLat) > 20.0) return 0.0;
    return static_cast<long>(std::lround((lon + 180.0) / 10.0)) % 2 == 0 ? 1e308 : -1e308;
}

std::string fixed4(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.4f", v);
    return b;
}

struct Fault {
    ExeResult r;
    std::string log;
};

Fault runToFault(const TempDir& dir, const std::vector<std::string>& args) {
    dir.write("filled.feg", "an earlier grid\n");
    // Quiet, so that the fault's report is all that standard error holds.
    std::vector<std::string> quiet = {"--quiet"};
    quiet.insert(quiet.end(), args.begin(), args.end());
    Fault f{runExe(quiet, {}, "\n\n\n\n"), ""};
    f.log = readFile(args[0]);
    EXPECT_EQ(f.r.status, 3) << f.r.out << f.r.err;
    EXPECT_EQ(f.r.err.rfind(overflow, 0), 0u) << f.r.err;
    EXPECT_EQ(readFile(dir.file("filled.feg")), "an earlier grid\n");
    return f;
}

TEST(FaultReport, ParameterValuesThatOverflowNameTheStepOfTheRun) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const std::string params = readFile(c.params);
    struct Case {
        std::string what, with, where;
    };
    const Case cases[] = {
        // tLAB = tAdiab + gradie * 100000 is taken in with the parameter file.
        {"3.00E-04 tAdiab", "1.0E+308 tAdiab", "reading unit 1 (file \"" + dir.file("bad.params") + "\")"},
        // The element areas take the square of the radius.
        {"6.371E+06 radius", "1.0E+160 radius", "verifying the grid"},
        // The reference rise is built from the parameters once, before the first node.
        {"9.800E+00 gMean", "1.0E+300 gMean", "building the reference column of a spreading rise from the parameters"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.with);
        auto a = c.args();
        a[1] = dir.write("bad.params", replaced(params, k.what, k.with));
        const Fault f = runToFault(dir, a);
        EXPECT_EQ(f.r.err, overflow + "lithfill2023: the run was " + k.where + ".\n");
        EXPECT_EQ(f.log.find("\n        1 "), std::string::npos) << f.log;
    }
}

// The fault comes at a node after the first: the report names that node and
// its position as the log table would show them, and the log holds the rows of
// the nodes before it.
TEST(FaultReport, ExtremeDatasetValuesNameTheNodeAndItsPosition) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    FiniteElementGrid g;
    NodalFields nodal;
    {
        TestIo t("\n");
        t.input(2, readFile(c.grid));
        readGrid(t.io, 2, 6, maxDOF, maxEl, maxFEl, maxNod, g, nodal);
    }
    const int node = 4;
    const double lon = lonDeg(g, node), lat = latDeg(g, node);
    ASSERT_LT(std::fabs(lon), 150.0);
    ASSERT_LT(std::fabs(lat), 60.0);
    extremeLon = lon;
    extremeLat = lat;
    auto a = c.args();
    a[3] = dir.write("extremes.grd", globalDataset(10.0, extremesAroundOnePoint));
    const Fault f = runToFault(dir, a);
    EXPECT_EQ(f.r.err, overflow + "lithfill2023: the run was computing node 4 at longitude " + fixed4(lon) +
                           ", latitude " + fixed4(lat) + ".\n");
    EXPECT_NE(f.log.find("\n        3 "), std::string::npos) << f.log;
    EXPECT_EQ(f.log.find("\n        4 "), std::string::npos) << f.log;
}

} // namespace
} // namespace lf::test
