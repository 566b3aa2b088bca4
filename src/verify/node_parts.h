#pragma once
// The part of the surface each node stands for (its median-dual cell): in
// every element (a, b, c) that has node k as a corner, k's piece is the set of
// points whose barycentric coordinate for k is the largest of the three, the
// barycentric coordinates of p being proportional to det(p, b, c), det(a, p, c)
// and det(a, b, p) on the unit vectors; a tie goes to the corner of the lowest
// node number. A point belongs to the first element, in file order, that
// contains it: det >= 0 against each directed side (edges included) and the
// point on the element's side of the sphere (p . (a + b + c) > 0).
#include <array>
#include <cstdint>
#include <vector>

#include "common/finite_element_grid.h"
#include "common/grid_cell.h"

namespace lf {

struct UnitVector {
    double x = 0, y = 0, z = 0;
};

// The unit vector of a point at east longitude lon and latitude lat, degrees.
UnitVector unitVectorOf(double lonDeg, double latDeg);

// The nodes' parts, ready to say which node's part holds a point. Built from
// the grid's elements and the positions the nodes sample at, in degrees, in
// node order (entry k - 1 for node index k).
struct NodeParts {
    int numNod = 0;
    std::vector<int> nodeNumber;                        // by node index: the number files give it
    std::vector<std::array<UnitVector, 3>> corners;     // by element - 1: the corners' unit vectors
    std::vector<std::array<int, 3>> cornerNodes;        // by element - 1: the corners' node indices
    // The elements whose bounding cap may reach a bin, each bin's list in file
    // order: bins of binDeg in latitude (from the south pole) and longitude
    // (from 0 east).
    int latBins = 0, lonBins = 0;
    double binDeg = 0;
    std::vector<std::uint32_t> binStart;   // latBins * lonBins + 1 offsets into binElements
    std::vector<std::uint32_t> binElements;
};

NodeParts buildNodeParts(const FiniteElementGrid& grid, const std::vector<SamplePoint>& positions);

// Whether element e (0-based) contains p, by the rule above.
bool elementContains(const NodeParts& parts, std::size_t e, const UnitVector& p);

// The corner (node index) of element e (0-based) whose part holds p, which the
// element contains.
int cornerOwning(const NodeParts& parts, std::size_t e, const UnitVector& p);

// The node index whose part holds the point at (lon, lat), degrees, with p its
// unit vector; 0 when no element contains it.
int nodeOwningPoint(const NodeParts& parts, double lonDeg, double latDeg, const UnitVector& p);

} // namespace lf
