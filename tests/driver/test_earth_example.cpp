// The example case as the README runs it: the global shell of examples/ with
// every heat-flow replaced, the Earth parameter file, and the Earth-like
// datasets of make_datasets --earth, with either kind of mantle dataset. The
// run ends normally with a row for every node and no warning or error.
// Labels: e2e needs-gmt
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/earth_datasets.h"
#include "support/test_io.h"

namespace lf::test {
namespace {

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(EarthExample, RunsWithoutWarningsOrErrors) {
    const std::string examples = std::string(LF_SOURCE_DIR) + "/examples/";
    for (const bool depths : {false, true}) {
        SCOPED_TRACE(depths ? "boundary depths" : "travel-time anomalies");
        TempDir dir;
        const tools::DatasetSetFiles f = tools::writeEarthDatasetSet(dir.file("data"), -180, 180, -90, 90, 1.0, depths);
        const std::vector<std::string> args{dir.file("run.log"), examples + "earth.params", examples + "global.feg",
                                            f.elevation, f.heatFlow, f.seafloorAge, f.crustalThickness, f.mantle,
                                            dir.file("filled.feg")};
        const ExeResult r = runExe(args, {}, "\n\n\n\n", dir.path.string());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string log = readFile(dir.file("run.log"));
        EXPECT_EQ(countOf(log, "WARNING"), 0u) << log;
        EXPECT_EQ(countOf(log, "ERROR"), 0u) << log;
        // One row per node: the 2892 nodes of the shell, from the heading on.
        const std::string table = log.substr(log.find("cooling_curvature\n"));
        EXPECT_EQ(countOf(table, "\n"), 2892u + 1u);
    }
}

} // namespace
} // namespace lf::test
