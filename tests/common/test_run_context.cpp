/*
 * Checks the text that tells what a run is doing. noteUnitFile, mirrorStep and mirrorNode record
 * into state that no argument carries, and describeRunContext renders it into the caller's buffer.
 * That state outlives each call, so the order of lines matters: a file name noted earlier turns up
 * in later steps on its unit, and a new step replaces the one before.
 */
#include "common/run_context.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace lf {
namespace {

std::string described() {
    char buf[2048];
    // The returned count sets the string's length, so no terminating zero is relied on.
    return std::string(buf, describeRunContext(buf, sizeof buf));
}

// The texts are the caller's own: the mirror adds the unit and its file, or
// the node and its position.
TEST(RunContext, DescribesEachStepWithItsUnitFileNodeAndPosition) {
    noteUnitFile(3, "data/elevation.grd");
    noteUnitFile(14, "out.feg");
    noteUnitFile(3, "other/elevation.grd");   // a unit connected anew keeps the last name
    mirrorStep("reading", 3);
    EXPECT_EQ(described(), "reading unit 3 (file \"other/elevation.grd\")");
    mirrorStep("reading", 12);   // not connected yet
    EXPECT_EQ(described(), "reading unit 12");
    mirrorStep("verifying the grid");
    EXPECT_EQ(described(), "verifying the grid");
    mirrorStep("writing the new grid on", 14);
    EXPECT_EQ(described(), "writing the new grid on unit 14 (file \"out.feg\")");
    mirrorNode("computing", 17, 1.0, 2.0);
    mirrorStep("writing the new grid on", 14);   // a step after the node loop names no node
    EXPECT_EQ(described(), "writing the new grid on unit 14 (file \"out.feg\")");
    // A null step empties the description even though unit 3 is given and has a file name.
    mirrorStep(nullptr, 3);
    EXPECT_EQ(described(), "");

    struct Case {
        double lon, lat;
        const char* text;
    };
    // Four decimals are kept: -0.00004 rounds to zero and loses its minus sign, and 9.999996e15
    // carries over to 1.0000E+16.
    const Case cases[] = {
        {12.5, -30.25, "12.5000, latitude -30.2500"},
        {-0.00004, 0.00005, "0.0000, latitude 0.0001"},
        {359.99996, -89.99994, "360.0000, latitude -89.9999"},
        {1e20, -1.5e300, "1.0000E+20, latitude -1.5000E+300"},
        {9.99994e15, std::numeric_limits<double>::max(), "9.9999E+15, latitude 1.7977E+308"},
        {9.999996e15, std::numeric_limits<double>::infinity(), "1.0000E+16, latitude Infinity"},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
         "-Infinity, latitude NaN"},
    };
    for (const auto& c : cases) {
        mirrorNode("computing", 17, c.lon, c.lat);
        EXPECT_EQ(described(), std::string("computing node 17 at longitude ") + c.text);
    }
}

TEST(RunContext, NeverWritesBeyondItsBufferAndCutsLongFileNames) {
    const std::string longName(5000, 'x');
    noteUnitFile(2, longName.c_str());
    mirrorStep("reading", 2);
    const std::string all = described();
    EXPECT_EQ(all.rfind("reading unit 2 (file \"xxx", 0), 0u);
    EXPECT_LT(all.size(), longName.size());
    char small[10] = "@@@@@@@@@";
    // With room for 5, exactly the bytes of "readi" are written, without a terminator; the four @
    // after them must survive.
    EXPECT_EQ(describeRunContext(small, 5), 5u);
    EXPECT_EQ(std::string(small, 10), std::string("readi@@@@\0", 10));
}

} // namespace
} // namespace lf
