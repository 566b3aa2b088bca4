#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "verify/angular_distance.h"
#include "verify/element_distortion.h"
#include "verify/element_geometry.h"
#include "verify/verify_grid.h"
#include "verify/verify_support.h"

namespace lf::test {
namespace {

// A node given directly by colatitude and longitude in radians.
int nodeAt(HandGrid& h, double theta, double phi) {
    const int n = h.node(0, 0);
    h.g.theta[n] = theta;
    h.g.phi[n] = phi;
    return n;
}

StepOutput geometryAndDistortion(const FiniteElementGrid& g, double radius = earthRadius) {
    return runStep([&](Units& io) {
        ElementGeometry geo;
        computeElementGeometry({io, 6}, g, radius, geo);
        checkElementDistortion({io, 6}, geo, g.numEl);
    });
}

// Floating-point traps on, as in a run, for the scope of a test.
struct Traps {
    Traps() {
        std::feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    }
    ~Traps() { fedisableexcept(FE_ALL_EXCEPT); }
};

TEST(ElementGeometry, OctantTriangleHasTheExpectedAreaAndJacobian) {
    // The triangle x = (1,0,0), y = (0,1,0), z = (0,0,1): chord area sqrt(3)/2,
    // plane at 1/sqrt(3) from the centre, Jacobian 3 at the centroid.
    HandGrid h;
    const double half = 0.5 * verifyPi;
    h.element(nodeAt(h, half, 0), nodeAt(h, half, half), nodeAt(h, 0, 0));
    TestIo t("\n");
    ElementGeometry geo;
    computeElementGeometry({t.io, 6}, h.g, 2.0, geo);
    EXPECT_NEAR(geo.chordArea[1], 0.5 * 4 * std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(geo.areaJacobian[1][0], 3.0, 1e-12);
    // Toward the corners the sphere lies further from the plane: the Jacobian
    // falls, the same at the three symmetric points of each ring.
    for (int m = 1; m < 7; ++m) EXPECT_LT(geo.areaJacobian[1][m], 3.0);
    EXPECT_NEAR(geo.areaJacobian[1][4], geo.areaJacobian[1][6], 1e-12);
    EXPECT_NEAR(geo.areaJacobian[1][1], geo.areaJacobian[1][2], 1e-12);
}

TEST(ElementGeometry, ProperElementsWriteNothing) {
    HandGrid h;
    const int a = h.node(10, 10), b = h.node(11, 10), c = h.node(10, 11), d = h.node(11, 11);
    h.element(a, b, d);
    h.element(a, d, c);
    const StepOutput out = geometryAndDistortion(h.g);
    EXPECT_FALSE(out.stopped);
    EXPECT_TRUE(out.records.empty());
}

TEST(ElementDistortion, ClockwiseElementGivesSevenReportsThenStops) {
    HandGrid h;
    const double half = 0.5 * verifyPi;
    h.element(nodeAt(h, half, 0), nodeAt(h, 0, 0), nodeAt(h, half, half));
    const StepOutput out = geometryAndDistortion(h.g);
    EXPECT_TRUE(out.stopped);
    EXPECT_TRUE(pausedForEnter(out));
    ASSERT_EQ(out.records.size(), 21u);
    for (int m = 1; m <= 7; ++m) {
        EXPECT_EQ(out.records[3 * (m - 1)], " ");
        EXPECT_EQ(out.records[3 * (m - 1) + 1],
                  " EXCESSIVELY DISTORTED ELEMENT LEADS TO NEGATIVE AREA AT POINT " + std::to_string(m) +
                      " IN ELEMENT     1");
        // The area 0.5 R**2 sqrt(3) = 3.5152E+13 for the Earth's radius; the
        // Jacobian, negative, unscaled by the 1P before the area.
        EXPECT_EQ(out.records[3 * (m - 1) + 2].substr(0, 28), "AREA =   3.5152E+13   detJ: ");
    }
    EXPECT_EQ(out.records[2], "AREA =   3.5152E+13   detJ:    -3.000000");
}

TEST(ElementDistortion, EveryInvertedElementIsReportedInOrder) {
    HandGrid h;
    int n[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) n[i][j] = h.node(i, j);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            h.element(n[i][j], n[i + 1][j], n[i + 1][j + 1]);
            h.element(n[i][j], n[i + 1][j + 1], n[i][j + 1]);
        }
    std::swap(h.g.elementNodes[2][1], h.g.elementNodes[2][2]);
    std::swap(h.g.elementNodes[7][1], h.g.elementNodes[7][2]);
    const StepOutput out = geometryAndDistortion(h.g);
    EXPECT_TRUE(out.stopped);
    std::vector<std::string> headings;
    for (const auto& r : out.records)
        if (r.rfind(" EXCESSIVELY", 0) == 0) headings.push_back(r.substr(r.size() - 24));
    std::vector<std::string> expected;
    for (int e : {2, 7})
        for (int m = 1; m <= 7; ++m)
            expected.push_back("POINT " + std::to_string(m) + " IN ELEMENT     " + std::to_string(e));
    EXPECT_EQ(headings, expected);
}

TEST(ElementDistortion, DegenerateElementsAreReportedWithoutFloatingPointFaults) {
    Traps traps;
    struct Case {
        const char* name;
        double lon[3], lat[3];
        const char* area;   // the AREA field
    } cases[] = {
        // Two nodes at one position: no chord area, no normal.
        {"zero area", {10, 10, 11}, {20, 20, 21}, "  0.0000E+00"},
        // Three nodes on the meridian 0: the chord plane holds the centre.
        {"plane through the centre", {0, 0, 0}, {0, 10, 20}, "  1.0708E+11"},
    };
    for (const Case& c : cases) {
        HandGrid h;
        h.element(h.node(c.lon[0], c.lat[0]), h.node(c.lon[1], c.lat[1]), h.node(c.lon[2], c.lat[2]));
        const StepOutput out = geometryAndDistortion(h.g);
        EXPECT_TRUE(out.stopped) << c.name;
        ASSERT_EQ(out.records.size(), 21u) << c.name;
        for (int m = 0; m < 7; ++m)
            EXPECT_EQ(out.records[3 * m + 2], std::string("AREA = ") + c.area + "   detJ:     0.000000") << c.name;
    }
}

TEST(ElementGeometry, IntegrationPointOnAPoleStopsAtOnce) {
    // Three nodes around a pole at 120 degree steps: the centroid (point 1)
    // projects onto the pole to within rounding.
    for (double lat : {80.0, -80.0}) {
        HandGrid h;
        int a = h.node(0, lat), b = h.node(120, lat), c = h.node(240, lat);
        if (lat < 0) std::swap(b, c);
        h.element(a, b, c);
        const StepOutput out = geometryAndDistortion(h.g);
        EXPECT_TRUE(out.stopped);
        EXPECT_TRUE(pausedForEnter(out));
        const std::string colatitude = lat > 0 ? "    0.0000D+00" : "    0.1800D+03";
        EXPECT_EQ(out.records, (std::vector<std::string>{" COLATITUDE OF INTEGRATION POINT    1 OF ELEMENT    1"
                                                         " IS OUT RANGE" + colatitude}));
    }
}

TEST(ElementGeometry, PoleStopComesBeforeAnyDistortionReport) {
    // Element 1 is inverted, element 2 has its centroid on the north pole:
    // the geometry of every element comes first, so only the pole is reported.
    HandGrid h;
    const int a = h.node(0, 0), b = h.node(1, 0), c = h.node(0, 1);
    h.element(a, c, b);
    h.element(h.node(0, 80), h.node(120, 80), h.node(240, 80));
    const StepOutput out = runStep([&](Units& io) { verifyGridTopology({io, 6}, h.g, earthRadius, wedge); });
    EXPECT_TRUE(out.stopped);
    ASSERT_EQ(out.records.size(), 1u);
    EXPECT_EQ(out.records[0].substr(0, 53), " COLATITUDE OF INTEGRATION POINT    1 OF ELEMENT    2");
}

TEST(ElementGeometry, PointsNearButNotOnAPolePass) {
    HandGrid h;
    h.element(h.node(0, 89.99), h.node(100, 89.99), h.node(240, 89.99));
    const StepOutput out = geometryAndDistortion(h.g);
    EXPECT_FALSE(out.stopped);
    EXPECT_TRUE(out.records.empty());
}

} // namespace
} // namespace lf::test
