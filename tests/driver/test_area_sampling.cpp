// Area sampling held against the definition, taken one lattice point at a
// time: the first element in file order that contains the point (det >= 0
// against each directed side, the point on the element's side), the corner of
// the largest barycentric coordinate (ties to the lowest node number), the
// cosine of latitude as weight, the seam column once, missing values and
// unknown ages left out, the age unknown under half the part's weight.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "common/limits.h"
#include "driver/area_sampling.h"
#include "driver/node_loop.h"
#include "lib/grid_generator.h"
#include "verify/node_parts.h"
#include "verify/verify_grid.h"
#include "verify/verify_support.h"

namespace lf::test {
namespace {

constexpr double deg = std::numbers::pi / 180.0;
const double nan = std::numeric_limits<double>::quiet_NaN();

struct V {
    double x, y, z;
};
V vec(double lon, double lat) {
    const double c = std::cos(lat * deg);
    return {c * std::cos(lon * deg), c * std::sin(lon * deg), std::sin(lat * deg)};
}
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The node index whose part holds p, by scanning every element.
int literalOwner(const FiniteElementGrid& g, const std::vector<SamplePoint>& at, V p) {
    for (int e = 1; e <= g.numEl; ++e) {
        const auto& en = g.elementNodes[static_cast<std::size_t>(e)];
        V c[3];
        for (int q = 0; q < 3; ++q) {
            const SamplePoint s = at[static_cast<std::size_t>(en[static_cast<std::size_t>(q)] - 1)];
            c[q] = vec(s.lon, s.lat);
        }
        // det(p, b, c), det(a, p, c), det(a, b, p), each as p . (side normal).
        const double b[3] = {dot(p, cross(c[1], c[2])), dot(p, cross(c[2], c[0])), dot(p, cross(c[0], c[1]))};
        const V sum{c[0].x + c[1].x + c[2].x, c[0].y + c[1].y + c[2].y, c[0].z + c[1].z + c[2].z};
        if (b[0] < 0 || b[1] < 0 || b[2] < 0 || !(dot(p, sum) > 0)) continue;
        int best = 0;
        for (int q = 1; q < 3; ++q) {
            const std::int64_t nq = nodeNumberOf(g, en[static_cast<std::size_t>(q)]);
            const std::int64_t nb = nodeNumberOf(g, en[static_cast<std::size_t>(best)]);
            if (b[q] > b[best] || (b[q] == b[best] && nq < nb)) best = q;
        }
        return en[static_cast<std::size_t>(best)];
    }
    return 0;
}

// A dataset held whole with values f(lon, lat) (NaN: missing).
DataGrid lattice(double lonMin, double dLon, int nLon, double latMin, double dLat, int nLat,
                 const std::function<double(double, double)>& f) {
    DataGrid g;
    g.lonMin = lonMin;
    g.dLon = dLon;
    g.nLon = nLon;
    g.lonMax = lonMin + (nLon - 1) * dLon;
    g.latMin = latMin;
    g.dLat = dLat;
    g.nLat = nLat;
    g.latMax = latMin + (nLat - 1) * dLat;
    g.values = zeroedDataValues(ValueType::Float64, g.count());
    for (int i = 1; i <= nLat; ++i)
        for (int j = 1; j <= nLon; ++j)
            g.values.float64()[g.indexOf(i, j)] = f(g.lonMin + (j - 1) * dLon, g.latMax - (i - 1) * dLat);
    return g;
}

struct Literal {
    double weight = 0, known = 0, sum = 0;
    std::size_t points = 0, used = 0;
};

// The definition's sums, one point at a time in file order.
std::vector<Literal> literalSums(const FiniteElementGrid& g, const std::vector<SamplePoint>& at, const DataGrid& d,
                                 bool ageRule) {
    std::vector<Literal> s(static_cast<std::size_t>(g.numNod) + 1);
    const bool seam = std::fabs(d.lonMax - d.lonMin - 360.0) < 1e-9;
    for (int i = 1; i <= d.nLat; ++i)
        for (int j = 1; j <= d.nLon - (seam ? 1 : 0); ++j) {
            const double lon = d.lonMin + (j - 1) * d.dLon, lat = d.latMax - (i - 1) * d.dLat;
            const int k = literalOwner(g, at, vec(lon, lat));
            if (k == 0) continue;
            Literal& n = s[static_cast<std::size_t>(k)];
            const double w = std::cos(lat * deg), v = d.values.float64()[d.indexOf(i, j)];
            ++n.points;
            n.weight += w;
            if (std::isnan(v) || (ageRule && v >= 200.0)) continue;
            ++n.used;
            n.known += w;
            n.sum += w * v;
        }
    return s;
}

// The fast means of dataset d (used as every one of the five, the third by
// the age rule) against the literal ones; returns the nodes that fell back.
int expectMeansAsDefined(const FiniteElementGrid& g, const DataGrid& d) {
    const std::vector<SamplePoint> at = nodeSamplePoints(g);
    const AreaSampling a = areaSamplesOf(g, at, {&d, &d, &d, &d, &d}, 3);
    int fellBack = 0;
    for (std::size_t role = 0; role < 5; ++role) {
        const bool ageRule = role == 2;
        const std::vector<Literal> s = literalSums(g, at, d, ageRule);
        std::size_t used = 0;
        int with = 0;
        for (int k = 1; k <= g.numNod; ++k) {
            const Literal& n = s[static_cast<std::size_t>(k)];
            const GivenSamples& got = a.given[static_cast<std::size_t>(k)];
            SCOPED_TRACE("dataset " + std::to_string(role) + ", node " + std::to_string(k));
            EXPECT_EQ(got.has[role], n.points > 0);
            if (n.points == 0 || !got.has[role]) continue;
            ++with;
            used += n.used;
            const bool unknown = n.used == 0 || (ageRule && n.known < 0.5 * n.weight);
            EXPECT_EQ(got.sample[role].unknown, unknown);
            if (!unknown && !got.sample[role].unknown) {
                EXPECT_NEAR(got.sample[role].value, n.sum / n.known, 1e-9 * (1 + std::fabs(n.sum / n.known)));
            }
        }
        EXPECT_EQ(a.counts[role].nodesWithMean, with);
        EXPECT_EQ(a.counts[role].pointsUsed, used);
        EXPECT_EQ(a.counts[role].nodesFellBack, g.numNod - with);
        if (role == 0) fellBack = g.numNod - with;
    }
    return fellBack;
}

// A smooth field with holes and unknown ages (>= 200) over a band.
double field(double lon, double lat) {
    if (std::fmod(std::fabs(lon * 7 + lat * 3), 11.0) < 0.8) return nan;
    const double v = 100 + 80 * std::sin(lon * deg * 3) * std::cos(lat * deg * 2);
    return lat > 20 && lat < 40 ? 500.0 : v;
}

FiniteElementGrid verified(tools::GeneratedGrid gg) {
    verifyGridTopology(MessageSink::keeping(nullptr), gg.grid, earthRadius, runStrikeSlipWedge);
    return gg.grid;
}

FiniteElementGrid shell(int frequency) {
    tools::ShellOptions o;
    o.frequency = frequency;
    return verified(tools::makeGlobalShell(o));
}

tools::PatchOptions patch(double lonMin, double lonMax, double latMin, double latMax, int columns, int rows) {
    tools::PatchOptions o;
    o.lonMin = lonMin;
    o.lonMax = lonMax;
    o.latMin = latMin;
    o.latMax = latMax;
    o.columns = columns;
    o.rows = rows;
    return o;
}

TEST(AreaSampling, GlobalShellOnGridlineCellAndZeroTo360Lattices) {
    const FiniteElementGrid g = shell(4);
    struct Case {
        const char* what;
        double lonMin, dLon;
        int nLon;
        double latMin, dLat;
        int nLat;
    } cases[] = {
        {"gridline -180..180 (seam repeated)", -180, 2, 181, -90, 2, 91},
        {"gridline 0..360 (seam repeated)", 0, 3, 121, -90, 3, 61},
        {"cell-registered", -179, 2, 180, -89, 2, 90},
        {"0..357, no repeat", 0, 3, 120, -88.5, 3, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DataGrid d = lattice(c.lonMin, c.dLon, c.nLon, c.latMin, c.dLat, c.nLat, field);
        EXPECT_EQ(expectMeansAsDefined(g, d), 0);
    }
}

TEST(AreaSampling, RegionalPatchPartlyCoveredAndCoarseDatasetFallBack) {
    const FiniteElementGrid g = verified(tools::makeRegionalPatch(patch(-10, 10, 15, 45, 11, 13)));
    // A finer dataset over part of the patch: nodes beyond it fall back.
    const DataGrid part = lattice(0, 0.25, 81, 20, 0.25, 121, field);
    const int beyond = expectMeansAsDefined(g, part);
    EXPECT_GT(beyond, 0);
    EXPECT_LT(beyond, g.numNod);
    // A dataset coarser than the elements: some parts hold no point.
    const DataGrid coarse = lattice(-20, 5, 9, 0, 5, 11, field);
    EXPECT_GT(expectMeansAsDefined(g, coarse), 0);
}

TEST(AreaSampling, FaultedPatchWithFakeNodesAtMergedPositions) {
    tools::PatchOptions o = patch(100, 116, -8, 8, 9, 9);
    o.faultLines = 2;
    o.gap = 0.00001;   // the copies merged onto the west side by the verification
    o.numbering.fakeNodes = 18;
    const FiniteElementGrid g = verified(tools::makeRegionalPatch(o));
    ASSERT_GT(g.nFakeN, 0);
    const DataGrid d = lattice(95, 0.2, 131, -12, 0.2, 121, field);
    EXPECT_EQ(expectMeansAsDefined(g, d), 0);
}

// An octahedron with nodes at both poles, on a lattice with rows at the poles.
TEST(AreaSampling, NodesAtThePoles) {
    HandGrid h;
    const int n = h.node(0, 90), s = h.node(0, -90);
    int e[4];
    for (int q = 0; q < 4; ++q) e[q] = h.node(90.0 * q, 0);
    for (int q = 0; q < 4; ++q) {
        h.element(e[q], e[(q + 1) % 4], n);
        h.element(e[(q + 1) % 4], e[q], s);
    }
    const DataGrid d = lattice(-180, 5, 73, -90, 5, 37, field);
    EXPECT_EQ(expectMeansAsDefined(h.g, d), 0);
}

// A point on the median of two corners goes to the one of the lower number,
// whichever of the two comes first in the element.
TEST(AreaSampling, TieGoesToTheLowestNodeNumber) {
    for (bool swap : {false, true}) {
        HandGrid h;
        const int a = h.node(-1, 0), b = h.node(1, 0), c = h.node(0, 2);
        if (swap) h.element(b, c, a);
        else h.element(a, b, c);
        const NodeParts parts = buildNodeParts(h.g, nodeSamplePoints(h.g));
        const UnitVector p = unitVectorOf(0, 0.25);   // on the meridian between a and b, nearer to both than to c
        EXPECT_EQ(nodeOwningPoint(parts, 0.25, p), a);
        EXPECT_EQ(nodeOwningPoint(parts, -0.25, unitVectorOf(0, -0.25)), 0);   // outside
    }
}

TEST(AreaSampling, AgeKnownFromHalfThePartsWeight) {
    struct Case {
        double known;
        bool unknown;
    } cases[] = {{0.5, false}, {std::nextafter(0.5, 0.0), true}, {std::nextafter(0.5, 1.0), false}, {0.0, true}};
    for (const Case& c : cases) {
        const GridSample s = partSample(1.0, c.known, c.known * 30.0, c.known > 0 ? 3 : 0, true);
        EXPECT_EQ(s.unknown, c.unknown) << c.known;
        if (!s.unknown) {
            EXPECT_DOUBLE_EQ(s.value, 30.0);
        }
        // Other datasets need one value that counts, whatever its weight.
        EXPECT_EQ(partSample(1.0, c.known, c.known, c.known > 0 ? 1 : 0, false).unknown, c.known == 0);
    }
}

// Two lattice points in one node's part, a known age and an unknown one, of
// weights equal (the rows at +-0.5 degrees), or a hair apart: the age is known
// from exactly half the part's weight, unknown just under it.
TEST(AreaSampling, AgeFromTwoPointsOfEqualAndNearlyEqualWeight) {
    HandGrid h;
    const int a = h.node(-1, 0), b = h.node(5, -3), c = h.node(5, 3);
    h.element(a, b, c);
    struct Case {
        double shift;          // of the lattice's rows, degrees north
        bool knownNorth;       // the known age is the northern point's
        bool unknown;
    } cases[] = {{0, true, false}, {0, false, false}, {1e-9, true, true}, {1e-9, false, false},
                 {-1e-9, true, false}, {-1e-9, false, true}};
    for (const Case& k : cases) {
        const DataGrid d = lattice(0, 100, 2, -0.5 + k.shift, 1, 2, [&](double, double lat) {
            return (lat > 0) == k.knownNorth ? 10.0 : 300.0;
        });
        const std::vector<SamplePoint> at = nodeSamplePoints(h.g);
        const AreaSampling s = areaSamplesOf(h.g, at, {&d, &d, &d, &d, &d}, 1);
        SCOPED_TRACE("shift " + std::to_string(k.shift) + (k.knownNorth ? ", known north" : ", known south"));
        ASSERT_TRUE(s.given[static_cast<std::size_t>(a)].has[2]);
        EXPECT_EQ(s.counts[2].nodesWithMean, 1);
        EXPECT_EQ(s.given[static_cast<std::size_t>(a)].sample[2].unknown, k.unknown);
        if (!k.unknown) {
            EXPECT_EQ(s.given[static_cast<std::size_t>(a)].sample[2].value, 10.0);
        }
        // The other datasets take the mean of both values, whatever their weights.
        EXPECT_FALSE(s.given[static_cast<std::size_t>(a)].sample[0].unknown);
    }
}

TEST(AreaSampling, MeansAreTheSameOnOneThreadAndOnMany) {
    const FiniteElementGrid g = shell(6);
    const DataGrid d = lattice(-180, 0.5, 721, -90, 0.5, 361, field);
    const std::vector<SamplePoint> at = nodeSamplePoints(g);
    const AreaSampling one = areaSamplesOf(g, at, {&d, &d, &d, &d, &d}, 1);
    const AreaSampling many = areaSamplesOf(g, at, {&d, &d, &d, &d, &d}, 8);
    for (int k = 1; k <= g.numNod; ++k)
        for (std::size_t r = 0; r < 5; ++r) {
            const GridSample &x = one.given[static_cast<std::size_t>(k)].sample[r],
                             &y = many.given[static_cast<std::size_t>(k)].sample[r];
            EXPECT_EQ(x.unknown, y.unknown);
            EXPECT_EQ(std::memcmp(&x.value, &y.value, sizeof x.value), 0) << "node " << k;
        }
}

} // namespace
} // namespace lf::test
