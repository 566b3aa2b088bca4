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

[[noreturn]] void cannotContinue(const MessageSink& out, int node) {
    stopWith(out, {" BAD GRID TOPOLOGY: WHILE TRACING PERIMETER,",
                                 Rec(" COULD NOT FIND ANY WAY TO CONTINUE FROM NODE ").i(node, 6),
                                 " EITHER THROUGH SHARED BOUNDARY ELEMENTS, OR",
                                 " THROUGH OTHER BOUNDARY NODES SHARING THE SAME POSITION."});
}

// "-Square-" in the message is the procedure's name as the program has always
// given it (see the README on names in messages).
[[noreturn]] void notSimplyConnected(const MessageSink& out, int loopSize, int perimeterCount) {
    stopWith(out, {" ", " ERROR IN GRID, reported by -Square-:", " BOUNDARY IS NOT SIMPLY-CONNECTED.",
                                 Rec(" Closed loop of ").i(loopSize, 6).a(" nodes does not"),
                                 Rec("   include all ").i(perimeterCount, 6).a(" boundary nodes."),
                                 " Run command PerimeterTest in -Meshpad-", "   for a map of the bad nodes.", " "});
}

// The perimeter found: the nodes on it, the element sides on it, and the
// fault-element sides that face nothing.
struct Perimeter {
    std::vector<char> nodeMark;                        // [node]: on the perimeter (cleared by the walk)
    std::vector<std::array<char, 3>> boundarySide;     // [element][side]
    // [0]: the n1-n2 side is exposed; [1]: the n3-n4 side is.
    std::vector<std::array<char, 2>> exposedFaultSide;
    int count = 0;

    void markNode(int n) {
        if (!nodeMark[n]) {
            nodeMark[n] = 1;
            ++count;
        }
    }
};

// Finding the perimeter. The hash of directed sides answers both searches of
// each side (a fault element along it, a neighbour across it) in one look-up,
// with the same answer as scanning the fault elements in order and looking for
// any other element.
Perimeter findPerimeter(const FiniteElementGrid& grid) {
    Perimeter p;
    p.nodeMark.assign(static_cast<std::size_t>(grid.numNod) + 1, 0);
    p.boundarySide.assign(static_cast<std::size_t>(grid.numEl) + 1, {0, 0, 0});
    p.exposedFaultSide.assign(static_cast<std::size_t>(grid.nFl) + 1, {0, 0});
    SideTable sides;
    buildSideTable(grid, sides);
    for (int k = 1; k <= grid.numEl; ++k) {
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
                p.boundarySide[k][s] = 1;
                p.markNode(A);
                p.markNode(B);
            } else {
                // The fault element's other long side faces nothing.
                const auto& fn = grid.faultNodes[f];
                const int side = throughNear ? 1 : 0;
                p.exposedFaultSide[f][side] = 1;
                p.markNode(fn[2 * side]);
                p.markNode(fn[2 * side + 1]);
            }
        }
    }
    return p;
}

// The steps the walk can take from each node. Perimeter sides and exposed
// fault sides do not change during the walk, so the first hit of each rule in
// element (or fault-element) order is fixed in advance.
struct WalkSteps {
    std::vector<int> bySide, byFault;   // [node]: the next node, 0 for none
};

WalkSteps findWalkSteps(const FiniteElementGrid& grid, const Perimeter& p) {
    WalkSteps w;
    w.bySide.assign(static_cast<std::size_t>(grid.numNod) + 1, 0);
    for (int e = 1; e <= grid.numEl; ++e) {
        const auto& n = grid.elementNodes[e];
        const int from[3] = {n[1], n[2], n[0]};
        const int to[3] = {n[2], n[0], n[1]};
        for (int s = 0; s < 3; ++s)
            if (p.boundarySide[e][s] && w.bySide[from[s]] == 0) w.bySide[from[s]] = to[s];
    }
    w.byFault.assign(static_cast<std::size_t>(grid.numNod) + 1, 0);
    for (int f = 1; f <= grid.nFl; ++f) {
        const auto& fn = grid.faultNodes[f];
        if (p.exposedFaultSide[f][0]) {
            if (w.byFault[fn[0]] == 0) w.byFault[fn[0]] = fn[1];
        } else if (p.exposedFaultSide[f][1]) {
            if (w.byFault[fn[2]] == 0) w.byFault[fn[2]] = fn[3];
        }
    }
    return w;
}

// The lowest-numbered unvisited perimeter node at the same position as
// current; 0 when there is none.
int coincidentNext(const FiniteElementGrid& grid, const CoincidenceBins& bins, const Perimeter& p, int current) {
    const double theta = grid.theta[current], phi = grid.phi[current];
    int best = 0;
    forNodesNear(bins, grid, current, [&](int i) {
        if (i != current && p.nodeMark[i] && (best == 0 || i < best) &&
            std::fabs(grid.theta[i] - theta) < coincidenceTolerance &&
            std::fabs(grid.phi[i] - phi) < coincidenceTolerance)
            best = i;
        return true;
    });
    return best;
}

// Walking the perimeter from its lowest-numbered node.
void walkPerimeter(const MessageSink& out, const FiniteElementGrid& grid, Perimeter& p) {
    const WalkSteps steps = findWalkSteps(grid, p);
    std::vector<int> perimeter;
    perimeter.reserve(static_cast<std::size_t>(p.count));
    for (int i = 1; i <= grid.numNod; ++i)
        if (p.nodeMark[i]) perimeter.push_back(i);
    CoincidenceBins bins;
    buildCoincidenceBins(grid, perimeter, coincidenceTolerance, bins);

    std::vector<int> perimeterNodes(static_cast<std::size_t>(p.count) + 1, 0);
    perimeterNodes[1] = perimeter[0];
    for (int k = 1; k <= p.count; ++k) {
        const int current = perimeterNodes[k];
        // The start keeps its mark until the walk returns to it.
        if (!p.nodeMark[current]) notSimplyConnected(out, k - 2, p.count);
        if (k > 1) p.nodeMark[current] = 0;

        int next = steps.bySide[current];
        if (next == 0) next = steps.byFault[current];
        if (next == 0) next = coincidentNext(grid, bins, p, current);
        if (next == 0) cannotContinue(out, current);
        if (k + 1 <= p.count) perimeterNodes[k + 1] = next;
    }
}

} // namespace

void Square(const MessageSink& out, const FiniteElementGrid& grid) {
    Perimeter p = findPerimeter(grid);
    if (p.count > mxBn)
        stopWith(out, {" ", Rec(" Increase array-size mxBn to at least ").i(p.count, 6),
                                     " (by adjusting formula) and recompile."});
    if (p.count == 0) return;
    walkPerimeter(out, grid, p);
}

} // namespace lf
