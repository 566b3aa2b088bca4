// Whole runs of the built program on a small regional case whose results were
// worked out independently: tests/driver/oracle_run.py computes every node from
// the formulas (sampling, the age tables, the choice of heat-flow and
// thicknesses, the geotherm and the balance against the rise) and formats the
// log table and the output grid with the program's field layouts. The run must
// reproduce both byte for byte. The case holds known and unknown ages, replaced
// and kept heat-flows, nodes slightly and far outside the datasets, a dataset
// given from 340 to 380 degrees east, two fake nodes, elements with LR numbers,
// and the two kinds of mantle dataset, one per run.
// Labels: e2e
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_io.h"

namespace lf::test {
namespace {

const std::string fixtureDir = std::string(LF_SOURCE_DIR) + "/tests/driver/fixtures/oracle_run/";

std::string fixture(const std::string& name) { return readFile(fixtureDir + name); }

// The text from the start of the first line that holds what, to the end.
std::string fromLine(const std::string& text, const std::string& what) {
    const auto at = text.find(what);
    if (at == std::string::npos) return {};
    const auto lineStart = text.rfind('\n', at);
    return text.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
}

// The records of a grid file from the element count on: elements, fault count
// and fault elements.
std::string elementRecords(const std::string& feg) { return fromLine(feg, " (numEl = NUMBER OF"); }

TEST(WholeRunOracle, LogTableAndOutputGridAreThoseWorkedOutFromTheFormulas) {
    for (const std::string mantle : {"depths", "traveltimes"}) {
        SCOPED_TRACE(mantle);
        TempDir dir;
        std::vector<std::string> args{dir.file("run.log")};
        for (const std::string name : {"earth.params", "patch.feg", "elevation.grd", "heatflow.grd", "age.grd",
                                       "crust.grd"})
            args.push_back(dir.write(name, fixture(name)));
        args.push_back(dir.write("mantle.grd", fixture(mantle + ".grd")));
        args.push_back(dir.file("filled.feg"));

        const ExeResult r = runExe(args, {}, "\n\n\n\n", dir.path.string());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("\nJob completed.\n"), std::string::npos) << r.out;

        const std::string log = readFile(dir.file("run.log"));
        EXPECT_EQ(fromLine(log, "  NODE LONGITUDE  LATITUDE"), fixture("expected_" + mantle + ".log"));
        const std::string filled = readFile(dir.file("filled.feg"));
        EXPECT_EQ(filled, fixture("expected_" + mantle + ".feg"));
        // Elements, their LR numbers and the (empty) fault list come through as read.
        EXPECT_EQ(elementRecords(filled), elementRecords(fixture("patch.feg")));
        EXPECT_NE(elementRecords(filled).find(" LR   12345\n"), std::string::npos);
    }
}

} // namespace
} // namespace lf::test
