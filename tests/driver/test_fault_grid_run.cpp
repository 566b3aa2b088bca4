// A whole run of the built program on a regional patch cut by two fault lines,
// whose east-side nodes are fake nodes standing a small gap east of their west
// partners, with generated datasets. The verification merges each fault end
// into one position; the output grid must carry the merged positions (the same
// for both nodes of an end, and the same nodal values since they are computed
// there), every other node where it was, and the elements and fault elements
// with their dips, offsets, LR numbers and fake node numbers as read.
// Labels: e2e
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/capacities.h"
#include "grid/grid_writer.h"
#include "lib/dataset_generator.h"
#include "lib/grid_generator.h"
#include "support/test_io.h"

namespace lf::test {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

// The node records of a grid file by node index (entry 0 unused), in the order
// written: the writer puts node index i on line 2 + i.
std::vector<std::string> nodeRecords(const std::vector<std::string>& lines, int numNod) {
    std::vector<std::string> nodes(1);
    for (int i = 1; i <= numNod; ++i) nodes.push_back(lines.at(static_cast<std::size_t>(i) + 1));
    return nodes;
}

std::string from(const std::vector<std::string>& lines, std::size_t first) {
    std::string s;
    for (std::size_t k = first; k < lines.size(); ++k) s += lines[k] + "\n";
    return s;
}

std::string field(const char* format, double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

std::string field(const char* format, int value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

TEST(FaultGridRun, OutputHoldsMergedFaultEndsAndTheFaultElementsAsRead) {
    tools::PatchOptions o;
    o.lonMin = 10, o.lonMax = 30, o.latMin = -10, o.latMax = 10;
    o.columns = 6, o.rows = 5;
    o.faultLines = 2;
    o.dip = -60;        // held as 120 degrees, written back as -60.0
    o.offset = 1500;
    o.gap = 0.002;      // the east copies stand 0.002 degrees east of their partners
    o.numbering.fakeNodes = 10;   // exactly the east copies
    o.numbering.n1000 = 1000;
    o.values.heatFlow = 0.3;
    tools::GeneratedGrid g = tools::makeRegionalPatch(o);
    FiniteElementGrid& grid = g.grid;
    ASSERT_EQ(grid.nFl, 8);
    ASSERT_EQ(grid.nFakeN, 10);
    grid.elementLR[3] = 4;
    grid.elementLR[grid.numEl] = -2;
    grid.faultLR[1] = 17;
    grid.faultLR[grid.nFl] = -3;
    grid.faultDips[2] = {45 * degToRad, 90 * degToRad};   // a plain dip and a vertical one

    TestIo t;
    const std::string input = t.output(14, "faulted.feg");
    writeGrid(t.io, 14, grid, g.nodal);
    const tools::DatasetSetFiles data = tools::writeDatasetSet(t.dir.path.string(), 0, 40, -20, 20, 1.0);
    const std::string log = t.dir.file("run.log"), output = t.dir.file("filled.feg");
    const ExeResult r = runExe({log, t.dir.write("earth.params", readFile(std::string(LF_SOURCE_DIR) + "/examples/earth.params")),
                                input, data.elevation, data.heatFlow, data.seafloorAge, data.crustalThickness,
                                data.mantle, output},
                               {}, "\n\n\n\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const auto in = linesOf(readFile(input)), out = linesOf(readFile(output));
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out[1], in[1]);   // counts
    const auto inNodes = nodeRecords(in, grid.numNod), outNodes = nodeRecords(out, grid.numNod);

    // Each fault end is one position: both nodes there, with everything
    // computed at it, at the mean of their two positions.
    std::set<int> merged;
    for (int f = 1; f <= grid.nFl; ++f) {
        const auto& n = grid.faultNodes[static_cast<std::size_t>(f)];
        for (const auto& [a, b] : {std::pair{n[0], n[3]}, std::pair{n[1], n[2]}}) {
            SCOPED_TRACE("fault element " + std::to_string(f) + ", nodes " + std::to_string(a) + " and " +
                         std::to_string(b));
            const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
            EXPECT_EQ(outNodes[ua].substr(8), outNodes[ub].substr(8));
            EXPECT_EQ(outNodes[ua].substr(8, 11), field("%11.5f", radToDeg * 0.5 * (grid.phi[ua] + grid.phi[ub])));
            EXPECT_EQ(outNodes[ua].substr(19, 11), inNodes[ua].substr(19, 11));   // the latitude is theirs
            merged.insert({a, b});
        }
    }
    EXPECT_EQ(merged.size(), 20u);
    for (int i = 1; i <= grid.numNod; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        // Node numbers, fake ones from 1001, in index order.
        EXPECT_EQ(outNodes[ui].substr(0, 8), field("%8d", static_cast<int>(nodeNumberOf(grid, i)))) << "node index " << i;
        if (!merged.count(i)) {
            EXPECT_EQ(outNodes[ui].substr(8, 22), inNodes[ui].substr(8, 22)) << "node index " << i;
        }
    }

    // Elements and fault elements exactly as read: corners by node number,
    // dips, offsets, LR numbers.
    const std::size_t elementCount = static_cast<std::size_t>(grid.numNod) + 2;
    EXPECT_EQ(from(out, elementCount), from(in, elementCount));
    const std::size_t firstFault = elementCount + static_cast<std::size_t>(grid.numEl) + 2;
    EXPECT_EQ(in.at(firstFault).substr(0, 8), "       1");
    EXPECT_EQ(in.at(firstFault).substr(40), " -60.0 -60.0  1.50E+03 LR      17");
    EXPECT_EQ(in.at(firstFault + 1).substr(40), "  45.0  90.0  1.50E+03");
    EXPECT_GT(std::stoi(in.at(firstFault).substr(24, 8)), grid.N1000);   // n3 is a fake node
}

} // namespace
} // namespace lf::test
