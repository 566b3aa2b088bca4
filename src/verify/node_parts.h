#pragma once
// The part of the surface each node stands for (its median-dual cell): in
// every element (a, b, c) that has node k as a corner, k's piece is the set of
// points whose barycentric coordinate for k is the largest of the three, the
// barycentric coordinates of p being proportional to det(p, b, c), det(a, p, c)
// and det(a, b, p) on the unit vectors; a tie goes to the corner of the lowest
// node number. A point belongs to the first element, in file order, that
// contains it: det >= 0 against each directed side (edges included) and the
// point on the element's side of the sphere (p . (a + b + c) > 0).
//
// The three determinants are evaluated as p . (b x c), p . (c x a) and
// p . (a x b), with the side normals computed once per element, so that every
// caller that asks about the same point gets the same signs, zeros included.
#include <array>
#include <cstdint>
#include <vector>

#include "common/finite_element_grid.h"
#include "common/grid_cell.h"

namespace lf {

struct UnitVector {
    double x = 0, y = 0, z = 0;
};

// The unit vector of a point at east longitude lon and latitude lat, degrees:
// (cos lat cos lon, cos lat sin lon, sin lat).
UnitVector unitVectorOf(double lonDeg, double latDeg);

// One element as the parts take it: its side normals b x c, c x a, a x b,
// the sum of its corners, its corners' node indices and numbers, and its
// bounding cap (every point of the element lies in it).
struct PartElement {
    std::array<UnitVector, 3> normal;
    UnitVector sum;
    std::array<int, 3> node;
    std::array<std::int64_t, 3> number;
    double capLat = 0, capLon = 0, capRadius = 0;   // degrees; capRadius >= 180: the whole sphere
    double latLo = -90, latHi = 90;                 // the latitudes of the cap, degrees
    double capCosLat = 1, capSinLat = 0, capCosRadius = -1;   // of capLat and capRadius
    // Every test of elementContains as a wave along a parallel: for a
    // normal n, p . n = cos(lat) R cos(lon - crest) + sin(lat) n.z, with R
    // and crest from n.x and n.y. The tests are p . wave[f]: the three
    // sides (f = 0..2), the side of the sphere (3), and the comparisons of
    // corner 0 with 1, 0 with 2 and 1 with 2 (4..6, p . (normal[k] -
    // normal[j])), waveR and waveLon their R and crest (degrees). waveSlack
    // is a bound far beyond the rounding of p . wave[f] and of the test it
    // stands for, so that a value past it has the test's sign for certain.
    std::array<UnitVector, 7> wave;
    std::array<double, 7> waveR{}, perWaveR{}, waveLon{}, waveSlack{};   // perWaveR: 1 / waveR (0 under 1e-140)
};

// The nodes' parts, ready to say which node's part holds a point. Built from
// the grid's elements and the positions the nodes sample at, in degrees, in
// node order (entry k - 1 for node index k).
struct NodeParts {
    int numNod = 0;
    std::vector<PartElement> elements;   // in file order (element e at e - 1)
    // Bands of latitude, from the south pole: the elements whose cap reaches
    // each band, in file order.
    int bands = 0;
    std::vector<std::uint32_t> bandStart;   // bands + 1 offsets into bandElements
    std::vector<std::uint32_t> bandElements;
};

NodeParts buildNodeParts(const FiniteElementGrid& grid, const std::vector<SamplePoint>& positions);

// Whether element e contains p; with it, the corner (node index) whose piece
// holds p.
inline bool elementContains(const PartElement& e, const UnitVector& p, int& corner) {
    const auto along = [&p](const UnitVector& n) { return p.x * n.x + p.y * n.y + p.z * n.z; };
    const double w0 = along(e.normal[0]);
    if (w0 < 0.0) return false;
    const double w1 = along(e.normal[1]);
    if (w1 < 0.0) return false;
    const double w2 = along(e.normal[2]);
    if (w2 < 0.0 || !(along(e.sum) > 0.0)) return false;
    const double w[3] = {w0, w1, w2};
    int best = 0;
    for (int q = 1; q < 3; ++q)
        if (w[q] > w[best] || (w[q] == w[best] && e.number[static_cast<std::size_t>(q)] < e.number[static_cast<std::size_t>(best)]))
            best = q;
    corner = e.node[static_cast<std::size_t>(best)];
    return true;
}

// The node index whose part holds the point at (lon, lat), degrees; 0 when
// no element contains it. p is its unit vector (unitVectorOf).
int nodeOwningPoint(const NodeParts& parts, double latDeg, const UnitVector& p);

// The columns of a lattice row as the parts take them: the longitudes, and
// their cosines and sines.
struct LatticeColumns {
    double lonMin = 0, dLon = 1;
    std::vector<double> lon, cosLon, sinLon;
};
LatticeColumns latticeColumns(double lonMin, double dLon, int columns);

// For the row of lattice points at latitude lat (degrees) and the columns c,
// owner[j] is set to the node index whose part holds point j (its unit vector
// (cos lat cosLon[j], cos lat sinLon[j], sin lat)), 0 for none: the same as
// nodeOwningPoint gives point by point. Each element is tried only over the
// columns its cap covers on the row, narrowed to where its sides can hold.
// In a window of many columns only those next to where one of its tests
// changes sign along the row are tested one by one: between them, the
// tests' signs are shown to hold from the ends of the run (every test is a
// wave along the parallel) and the run is given to the corner they pick. The columns must be as latticeColumns makes them (dLon
// above 0); with others, or where the signs cannot be shown, every point is
// tested.
void ownersOfRow(const NodeParts& parts, const LatticeColumns& c, double latDeg, std::vector<int>& owner);

// The same, with an element's window on the row taken in runs only when it
// is at least work.runsFrom columns wide (below, every point of it is
// tested), adding to work the columns tried one by one and those taken as
// whole runs (each element's, claimed or not).
struct RowWork {
    double runsFrom = 48;
    std::uint64_t tested = 0, taken = 0;
};
void ownersOfRow(const NodeParts& parts, const LatticeColumns& c, double latDeg, std::vector<int>& owner,
                 RowWork& work);

} // namespace lf
