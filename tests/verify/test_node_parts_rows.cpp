// The owners of a lattice row, found a run of columns at a time, held against
// the owners found point by point, on shells chosen to trouble the runs:
// elements of every size and of both orientations overlapping in file order,
// long thin ones that cross a parallel twice, nodes at and next to the poles,
// rows at the poles, on the equator, beyond the poles and through corners,
// columns on the corners' longitudes, and lattices on 0..360, -180..180 and
// over a region.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "driver/node_loop.h"
#include "lib/grid_generator.h"
#include "verify/node_parts.h"
#include "verify_support.h"

namespace lf::test {
namespace {

struct Lattice {
    double lonMin, dLon;
    int columns;
};

const Lattice wholeTurns[] = {
    {-180, 1.0 / 3.0, 1081},   // -180..180, the seam repeated
    {0, 0.25, 1440},           // 0..359.75
    {0, 0.03333333333333333, 10801},   // 0..360 at two minutes
    {-180.5, 1, 361},          // cell-registered
};

// Every row's owners against nodeOwningPoint, found with every window
// taken in runs (the work of all rows added to work) and as the program
// finds them. Mismatches are reported, the first few in full.
void expectRowsAsPoints(const NodeParts& parts, const std::vector<Lattice>& lattices, const std::vector<double>& lats,
                        RowWork& work) {
    work.runsFrom = 0;
    int wrong = 0;
    std::vector<int> runs, plain;
    for (const Lattice& l : lattices) {
        const LatticeColumns c = latticeColumns(l.lonMin, l.dLon, l.columns);
        for (const double lat : lats) {
            ownersOfRow(parts, c, lat, runs, work);
            ownersOfRow(parts, c, lat, plain);
            ASSERT_EQ(runs.size(), c.lon.size());
            ASSERT_EQ(plain.size(), c.lon.size());
            for (std::size_t j = 0; j < c.lon.size(); ++j) {
                const int want = nodeOwningPoint(parts, lat, unitVectorOf(c.lon[j], lat));
                if (runs[j] == want && plain[j] == want) continue;
                if (++wrong <= 5)
                    ADD_FAILURE() << "lattice " << l.lonMin << " + j * " << l.dLon << ", row " << lat << ", column "
                                  << j << " (lon " << c.lon[j] << "): owner " << runs[j] << " in runs, " << plain[j]
                                  << " as the program finds it, " << want << " point by point";
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Rows every step degrees from the south pole to the north one, both poles,
// the equator and the given ones.
std::vector<double> rowsEvery(double step, std::vector<double> more = {}) {
    for (double lat = -90; lat <= 90; lat += step) more.push_back(lat);
    more.insert(more.end(), {-90.0, 90.0, 0.0});
    return more;
}

// The rows through the grid's nodes, and a hair either side of them.
void addNodeRows(const std::vector<SamplePoint>& at, std::vector<double>& lats) {
    for (const SamplePoint& s : at)
        lats.insert(lats.end(), {s.lat, std::nextafter(s.lat, 100.0), std::nextafter(s.lat, -100.0)});
}

NodeParts partsOf(const FiniteElementGrid& g) { return buildNodeParts(g, nodeSamplePoints(g)); }

TEST(NodePartsRows, GlobalShellAsIsAndJittered) {
    tools::ShellOptions o;
    o.frequency = 6;
    const FiniteElementGrid g = tools::makeGlobalShell(o).grid;
    std::vector<SamplePoint> at = nodeSamplePoints(g);
    RowWork work;
    {
        SCOPED_TRACE("as generated");
        std::vector<double> lats = rowsEvery(0.37, {95.0, -91.0, 180.0, 269.5});
        addNodeRows(at, lats);
        expectRowsAsPoints(buildNodeParts(g, at), {std::begin(wholeTurns), std::end(wholeTurns)}, lats, work);
    }
    // The nodes moved off their places (some elements turned over), and
    // onto the columns of a quarter-degree lattice.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> shake(-2.0, 2.0);
    for (SamplePoint& s : at) {
        s.lon += shake(random);
        s.lat = std::clamp(s.lat + shake(random), -90.0, 90.0);
        if (random() % 3 == 0) s.lon = std::round(s.lon * 4) / 4;
    }
    {
        SCOPED_TRACE("jittered");
        std::vector<double> lats = rowsEvery(0.5);
        addNodeRows(at, lats);
        expectRowsAsPoints(buildNodeParts(g, at), {{-180, 0.25, 1441}, {0, 0.25, 1441}, {-30, 0.01, 3001}}, lats,
                           work);
    }
    // Most columns are taken in runs.
    EXPECT_GT(work.taken, 4 * work.tested);
}

// Elements of random corners, from a hundredth of a degree across to nearly
// a hemisphere, either way round, piled over one another, and after them a
// few wider than a hemisphere.
TEST(NodePartsRows, RandomElementsOfEverySizeOverlapping) {
    std::mt19937_64 random(2027);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    HandGrid h;
    for (int e = 0; e < 400; ++e) {
        const double size = std::pow(10.0, -2.0 + 4.0 * unit(random));   // 0.01 to 100 degrees
        const double lon = -180 + 360 * unit(random), lat = std::asin(2 * unit(random) - 1) * 180 / 3.141592653589793;
        int n[3];
        for (int& k : n) {
            const double dlat = size * (unit(random) - 0.5);
            k = h.node(lon + size * (unit(random) - 0.5) / std::max(0.05, std::cos(lat * 3.141592653589793 / 180)),
                       std::clamp(lat + dlat, -90.0, 90.0));
        }
        h.element(n[0], n[1], n[2]);
    }
    // Last, elements wider than a hemisphere: corners a third of a turn
    // apart on a parallel (on the equator their sum is nearly nothing).
    for (const double lat : {-10.0, 0.0, 35.0}) h.element(h.node(5, lat), h.node(125, lat), h.node(245, lat));
    const std::vector<SamplePoint> at = nodeSamplePoints(h.g);
    std::vector<double> lats = rowsEvery(0.83);
    for (std::size_t k = 0; k < at.size(); k += 3) lats.push_back(at[k].lat);
    RowWork work;
    expectRowsAsPoints(partsOf(h.g), {{-180, 0.1, 3601}, {0, 0.07, 5143}, {40.5, 0.003, 4000}}, lats, work);
    EXPECT_GT(work.taken, work.tested);
}

// A long thin element under a great circle between two corners at 50 N, its
// third corner a little north or south of the circle's highest point: the
// parallels between 50 N and there cross it twice, once on either flank.
TEST(NodePartsRows, LongThinElementsCrossingAParallelTwice) {
    const double top = std::atan(std::tan(50 * 3.141592653589793 / 180) / std::cos(60 * 3.141592653589793 / 180)) *
                       180 / 3.141592653589793;
    RowWork work;
    for (const double off : {0.5, 0.01, -0.3, 1e-7})
        for (const double turn : {0.0, 37.0, 150.0}) {
            HandGrid h;
            const int a = h.node(turn - 60, 50), b = h.node(turn + 60, 50), c = h.node(turn, top + off);
            // Both ways round, and the same on the south side.
            h.element(a, b, c);
            h.element(a, c, b);
            const int sa = h.node(turn - 60, -50), sb = h.node(turn + 60, -50), sc = h.node(turn, -top - off);
            h.element(sb, sa, sc);
            SCOPED_TRACE("off " + std::to_string(off) + ", centred at " + std::to_string(turn));
            std::vector<double> lats;
            for (double lat = 49.5; lat <= top + 0.6; lat += 0.173) lats.insert(lats.end(), {lat, -lat});
            lats.insert(lats.end(), {top, -top, top + off, std::nextafter(top + off, 90.0), 50, -50});
            expectRowsAsPoints(partsOf(h.g), {{-180, 0.05, 7201}, {0, 0.5, 720}, {turn - 70, 0.01, 14001}}, lats,
                               work);
        }
    EXPECT_GT(work.taken, work.tested);
}

// Fans of elements about each pole, with the pole a node, or a node a hair
// from it, or no node (the pole inside an element); rows at and near the
// poles and beyond them.
TEST(NodePartsRows, NodesAtAndNextToThePoles) {
    RowWork work;
    for (const double polar : {90.0, 89.99999, 89.9, 0.0}) {
        HandGrid h;
        const int pieces = 7;
        int ring[pieces], south[pieces];
        for (int q = 0; q < pieces; ++q) {
            ring[q] = h.node(-180.0 + 360.0 * q / pieces, 80);
            south[q] = h.node(-180.0 + 360.0 * q / pieces, -85);
        }
        if (polar != 0.0) {
            const int n = h.node(13, polar), s = h.node(-170, -polar);
            for (int q = 0; q < pieces; ++q) {
                h.element(ring[q], ring[(q + 1) % pieces], n);
                h.element(south[(q + 1) % pieces], south[q], s);
            }
        } else {
            // The caps as single elements (over the pole, none a node).
            h.element(ring[0], ring[2], ring[5]);
            h.element(south[5], south[2], south[0]);
        }
        for (int q = 0; q < pieces; ++q) {   // the band between the rings
            h.element(south[q], south[(q + 1) % pieces], ring[q]);
            h.element(ring[q], south[(q + 1) % pieces], ring[(q + 1) % pieces]);
        }
        SCOPED_TRACE("polar node at " + std::to_string(polar));
        std::vector<double> lats = {90, -90, 89.99999, -89.99999, 89.9999999999, 91, -93, 100, 185, 79.9, 80, -85};
        for (double lat = -89.5; lat < 90; lat += 1.7) lats.push_back(lat);
        expectRowsAsPoints(partsOf(h.g), {std::begin(wholeTurns), std::end(wholeTurns)}, lats, work);
    }
}

// Corners on the lattice's columns and rows through them, edges along the
// equator and the meridians, and the tie of a point on the median of two
// corners, which goes to the lower number whichever corner comes first.
TEST(NodePartsRows, CornersOnColumnsEdgesOnRowsAndTies) {
    RowWork work;
    for (const bool swap : {false, true}) {
        HandGrid h;
        const int a = h.node(-1, 0), b = h.node(1, 0), c = h.node(0, 2), d = h.node(0, -2);
        const int e = h.node(-1, 3), f = h.node(1, 3);
        if (swap) {
            h.element(b, c, a);
            h.element(d, b, a);
            h.element(f, e, c);
        } else {
            h.element(a, b, c);
            h.element(a, d, b);
            h.element(e, c, f);
        }
        h.element(a, c, e);   // an edge along the meridian -1
        h.element(b, f, c);
        SCOPED_TRACE(swap ? "corners turned" : "corners in order");
        std::vector<double> lats = {0, 2, -2, 3, 1, 0.25, -0.25, 1.5, std::nextafter(0.0, 1.0), -1e-300};
        for (double lat = -2.5; lat <= 3.5; lat += 0.01) lats.push_back(lat);
        expectRowsAsPoints(partsOf(h.g), {{-180, 0.01, 36001}, {-1, 0.001, 2001}, {0, 0.125, 2881}, {-2, 0.0625, 65}},
                           lats, work);
    }
    EXPECT_GT(work.taken, work.tested);
}

// A regional patch, on lattices over it, past its edges and across the seam.
TEST(NodePartsRows, RegionalPatchAndTheSeam) {
    tools::PatchOptions o;
    o.lonMin = 170;
    o.lonMax = 190;
    o.latMin = -20;
    o.latMax = 15;
    o.columns = 23;
    o.rows = 19;
    o.wrapLongitudes = true;
    const FiniteElementGrid g = tools::makeRegionalPatch(o).grid;
    std::vector<double> lats = rowsEvery(0.23);
    addNodeRows(nodeSamplePoints(g), lats);
    const NodeParts parts = partsOf(g);
    RowWork fine, coarse;
    expectRowsAsPoints(parts, {{165, 0.01, 3000}}, lats, fine);
    expectRowsAsPoints(parts, {{-180, 0.05, 401}, {0, 0.1, 3601}, {175, 0.5, 4}}, lats, coarse);
    EXPECT_GT(fine.taken, 2 * fine.tested);
}

} // namespace
} // namespace lf::test
