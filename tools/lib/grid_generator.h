#pragma once
// Synthetic finite-element grids of a spherical shell, built in memory for
// tests, benchmarks and examples. Three kinds:
//   - a complete global shell (a subdivided icosahedron), no perimeter;
//   - a regional patch: a longitude-latitude rectangle triangulated;
//   - the same patch cut by fault lines along meridians, each running from the
//     south edge to the north edge, with doubled nodes along the fault.
// Every grid is valid for the verification: counterclockwise elements seen
// from outside, no node or integration point on a pole, latitudes within
// +-89.99 degrees, one perimeter loop. The values are held exactly as the grid
// reader would hold them after reading the grid back from a written .feg file
// (positions rounded to 1e-5 degree, dips to 0.1 degree, ELEV, dQdTdA and
// offsets to 3 significant digits), so a write and a read give the same grid.
// Capacities are not enforced: a grid may exceed them on purpose.
#include <string>

#include "common/finite_element_grid.h"
#include "common/nodal_fields.h"

namespace lf::tools {

struct GeneratedGrid {
    FiniteElementGrid grid;
    NodalFields nodal;   // ELEV and dQdTdA set; the other four arrays zero
};

// How the nodes are numbered in files: the last fakeNodes node indices are
// fake nodes, numbered from n1000 + 1. In memory only the counts change.
struct NodeNumbering {
    int fakeNodes = 0;
    int n1000 = 0;   // 0: the smallest power of ten (at least 1000) not below nRealN
};

// What every node gets: ELEV a smooth pattern of the position between about
// -5000 and +2000 m; dQdTdA the given heat-flow.
struct NodeValues {
    double heatFlow = 0.060;   // W/m**2; 0.300 marks a spreading ridge, kept by the run
    std::string title;         // cut or blank-padded to 80 characters; empty: a title naming the kind
};

struct ShellOptions {
    int frequency = 8;   // icosahedron edges cut into this many parts: 10 f^2 + 2 nodes, 20 f^2 elements
    NodeNumbering numbering;
    NodeValues values;
};

// The largest frequency whose shell has at most this many nodes (at least 1).
int shellFrequencyForNodes(int nodes);

GeneratedGrid makeGlobalShell(const ShellOptions& options = {});

struct PatchOptions {
    double lonMin = -10, lonMax = 10;   // degrees east
    double latMin = -10, latMax = 10;   // degrees north, within +-89.99
    int columns = 21;                   // nodes along a parallel (at least 2)
    int rows = 21;                      // nodes along a meridian (at least 2)
    bool wrapLongitudes = false;        // longitudes above 180 held as lon - 360

    // Fault lines along meridians at evenly spread inner columns (at most
    // columns - 2 of them). A fault element joins rows j and j + 1: n1, n2 on
    // the west side from north to south, n3 opposite n2 and n4 opposite n1 on
    // the east side, whose nodes are extra copies placed after all others.
    int faultLines = 0;
    double dip = 90;      // degrees at both ends; a negative dip dips toward n4-n3
    double offset = 0;    // m, past slip of every fault element
    double gap = 0;       // degrees: the east copies lie this far east of the west side

    NodeNumbering numbering;
    NodeValues values;
};

// Picks columns and rows for about this many nodes (copies of fault lines
// included) on the options' region, with about square cells.
void sizePatchForNodes(PatchOptions& options, int nodes);

GeneratedGrid makeRegionalPatch(const PatchOptions& options);

// A valid faulted patch as near the capacities as a valid grid can be: 19999
// nodes, 22272 elements, 6000 fault elements on 1000 fault lines, 5724
// perimeter nodes (a thin strip along the equator).
PatchOptions nearCapacityPatch();

} // namespace lf::tools
