#include "verify/perimeter.h"

#include <array>
#include <cmath>
#include <vector>

#include "common/capacities.h"
#include "common/fields.h"
#include "common/stop.h"
#include "verify/coincidence_bins.h"
#include "verify/side_table.h"

namespace lf {
namespace {

[[noreturn]] void cannotContinue(Units& io, int iUnitT, int node) {
    writeRecord(io, iUnitT, " BAD GRID TOPOLOGY: WHILE TRACING PERIMETER,");
    writeRecord(io, iUnitT, Rec(" COULD NOT FIND ANY WAY TO CONTINUE FROM NODE ").i(node, 6));
    writeRecord(io, iUnitT, " EITHER THROUGH SHARED BOUNDARY ELEMENTS, OR");
    writeRecord(io, iUnitT, " THROUGH OTHER BOUNDARY NODES SHARING THE SAME POSITION.");
    fatalStop(io);
}

[[noreturn]] void notSimplyConnected(Units& io, int iUnitT, int loopSize, int perimeterCount) {
    writeRecord(io, iUnitT, " ");
    writeRecord(io, iUnitT, " ERROR IN GRID, reported by -Square-:");
    writeRecord(io, iUnitT, " BOUNDARY IS NOT SIMPLY-CONNECTED.");
    writeRecord(io, iUnitT, Rec(" Closed loop of ").i(loopSize, 6).a(" nodes does not"));
    writeRecord(io, iUnitT, Rec("   include all ").i(perimeterCount, 6).a(" boundary nodes."));
    writeRecord(io, iUnitT, " Run command PerimeterTest in -Meshpad-");
    writeRecord(io, iUnitT, "   for a map of the bad nodes.");
    writeRecord(io, iUnitT, " ");
    fatalStop(io);
}

} // namespace

void Square(Units& io, const FiniteElementGrid& grid, int iUnitT) {
    const int numNod = grid.numNod, numEl = grid.numEl, nFl = grid.nFl;
    std::vector<char> nodeMark(static_cast<std::size_t>(numNod) + 1, 0);
    std::vector<std::array<char, 3>> boundarySide(static_cast<std::size_t>(numEl) + 1, {0, 0, 0});
    // [0]: the n1-n2 side is exposed; [1]: the n3-n4 side is.
    std::vector<std::array<char, 2>> exposedFaultSide(static_cast<std::size_t>(nFl) + 1, {0, 0});
    int perimeterCount = 0;
    auto markPerimeterNode = [&](int n) {
        if (!nodeMark[n]) {
            nodeMark[n] = 1;
            ++perimeterCount;
        }
    };

    // Finding the perimeter. The hash of directed sides answers both searches
    // of each side (a fault element along it, a neighbour across it) in one
    // look-up, with the same answer as scanning the fault elements in order and
    // looking for any other element.
    SideTable sides;
    buildSideTable(grid, sides);
    for (int k = 1; k <= numEl; ++k) {
        const auto& n = grid.elementNodes[k];
        const int from[3] = {n[1], n[2], n[0]};
        const int to[3] = {n[2], n[0], n[1]};
        for (int s = 0; s < 3; ++s) {
            const int A = from[s], B = to[s];
            bool throughNear = false;
            const int f = faultAlongSide(sides, A, B, throughNear);
            int P = A, Q = B;
            if (f != 0) {
                const auto& fn = grid.faultNodes[f];
                P = throughNear ? fn[2] : fn[0];
                Q = throughNear ? fn[3] : fn[1];
            }
            if (hasOtherElementWithSide(sides, k, Q, P)) continue;   // interior side
            if (f == 0) {
                boundarySide[k][s] = 1;
                markPerimeterNode(A);
                markPerimeterNode(B);
            } else {
                // The fault element's other long side faces nothing.
                const auto& fn = grid.faultNodes[f];
                if (throughNear) {
                    exposedFaultSide[f][1] = 1;
                    markPerimeterNode(fn[2]);
                    markPerimeterNode(fn[3]);
                } else {
                    exposedFaultSide[f][0] = 1;
                    markPerimeterNode(fn[0]);
                    markPerimeterNode(fn[1]);
                }
            }
        }
    }

    if (perimeterCount > mxBn) {
        writeRecord(io, iUnitT, " ");
        writeRecord(io, iUnitT, Rec(" Increase array-size mxBn to at least ").i(perimeterCount, 6));
        writeRecord(io, iUnitT, " (by adjusting formula) and recompile.");
        fatalStop(io);
    }
    if (perimeterCount == 0) return;

    // The steps the walk can take from each node. Perimeter sides and exposed
    // fault sides do not change during the walk, so the first hit of each rule
    // in element (or fault-element) order is fixed in advance.
    std::vector<int> nextBySide(static_cast<std::size_t>(numNod) + 1, 0);
    for (int e = 1; e <= numEl; ++e) {
        const auto& n = grid.elementNodes[e];
        const int from[3] = {n[1], n[2], n[0]};
        const int to[3] = {n[2], n[0], n[1]};
        for (int s = 0; s < 3; ++s)
            if (boundarySide[e][s] && nextBySide[from[s]] == 0) nextBySide[from[s]] = to[s];
    }
    std::vector<int> nextByFault(static_cast<std::size_t>(numNod) + 1, 0);
    for (int f = 1; f <= nFl; ++f) {
        const auto& fn = grid.faultNodes[f];
        if (exposedFaultSide[f][0]) {
            if (nextByFault[fn[0]] == 0) nextByFault[fn[0]] = fn[1];
        } else if (exposedFaultSide[f][1]) {
            if (nextByFault[fn[2]] == 0) nextByFault[fn[2]] = fn[3];
        }
    }
    std::vector<int> perimeter;
    perimeter.reserve(static_cast<std::size_t>(perimeterCount));
    for (int i = 1; i <= numNod; ++i)
        if (nodeMark[i]) perimeter.push_back(i);
    CoincidenceBins bins;
    buildCoincidenceBins(grid, perimeter, coincidenceTolerance, bins);

    // Walking the perimeter from its lowest-numbered node.
    std::vector<int> perimeterNodes(static_cast<std::size_t>(perimeterCount) + 1, 0);
    perimeterNodes[1] = perimeter[0];
    for (int k = 1; k <= perimeterCount; ++k) {
        const int current = perimeterNodes[k];
        // The start keeps its mark until the walk returns to it.
        if (!nodeMark[current]) notSimplyConnected(io, iUnitT, k - 2, perimeterCount);
        if (k > 1) nodeMark[current] = 0;

        int next = nextBySide[current];
        if (next == 0) next = nextByFault[current];
        if (next == 0) {
            // The lowest-numbered unvisited perimeter node at the same position.
            const double theta = grid.theta[current], phi = grid.phi[current];
            int best = 0;
            forNodesNear(bins, grid, current, [&](int i) {
                if (i != current && nodeMark[i] && (best == 0 || i < best) &&
                    std::fabs(grid.theta[i] - theta) < coincidenceTolerance &&
                    std::fabs(grid.phi[i] - phi) < coincidenceTolerance)
                    best = i;
                return true;
            });
            next = best;
        }
        if (next == 0) cannotContinue(io, iUnitT, current);
        if (k + 1 <= perimeterCount) perimeterNodes[k + 1] = next;
    }
}

} // namespace lf
