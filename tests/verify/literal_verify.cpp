/*
 * Verifies a grid in sequence: nodes without an element, merging of nodes at fault ends, element
 * geometry and distortion, a walk around the perimeter, and fault dips. The merge changes node
 * positions in the grid, and the later steps work on the moved nodes. A step that fails writes its
 * records to iUnitT and then calls stopWith with an empty text; the code after such a call relies
 * on it not returning. Nodes, elements and faults count from 1, so the work arrays have an unused
 * slot 0, while the corners within an element count from 0.
 */
#include "verify/literal_verify.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/capacities.h"
#include "common/fields.h"
#include "common/stop.h"
#include "verify/coincident_nodes.h"
#include "verify/fault_dips.h"

namespace lf::test {
namespace {

// Cut to 15 digits, this lies just below the double nearest to pi. A point on the south pole,
// where arccos(-1) gives that nearest double, therefore meets the test colat >= pi.
constexpr double pi = 3.14159265358979;
constexpr double twoPi = 6.28318530717959;

// Flat approximation for nearby nodes, in radians. Longitudes of 179.9 and -179.9 degrees differ
// by 359.8, which wraps to -0.2. The sine is taken at p, so swapping p and q can change the last
// bits of the result.
double distance(const FiniteElementGrid& g, int p, int q) {
    const double dTheta = g.theta[p] - g.theta[q];
    double dPhi = g.phi[p] - g.phi[q];
    if (dPhi > pi) dPhi -= twoPi;
    if (dPhi < -pi) dPhi += twoPi;
    const double across = std::sin(g.theta[p]) * dPhi;
    return std::sqrt(dTheta * dTheta + across * across);
}

// Marks each corner of the elements and faults, then lists all unmarked nodes before stopping, so
// one run shows every orphan. Corner numbers index the marks unchecked and must lie within 1 to
// numNod.
void literalOrphans(Units& io, const FiniteElementGrid& g, int iUnitT) {
    std::vector<bool> mark(static_cast<std::size_t>(g.numNod) + 1, false);
    for (int e = 1; e <= g.numEl; ++e)
        for (int c = 0; c < 3; ++c) mark[g.elementNodes[e][c]] = true;
    for (int f = 1; f <= g.nFl; ++f)
        for (int c = 0; c < 4; ++c) mark[g.faultNodes[f][c]] = true;
    bool ok = true;
    for (int i = 1; i <= g.numNod; ++i) ok = ok && mark[i];
    if (ok) return;
    writeRecord(io, iUnitT, " BAD GRID TOPOLOGY: FOLLOWING REAL NODES DO NOT");
    writeRecord(io, iUnitT, " BELONG TO ANY TRIANGULAR CONTINUUM ELEMENT");
    writeRecord(io, iUnitT, " OR FAULT ELEMENT:");
    for (int i = 1; i <= g.numNod; ++i)
        if (!mark[i]) writeRecord(io, iUnitT, Rec(std::string(44, ' ')).i(i, 6));
    stopWith({io, iUnitT}, {});   // the message is written above
}

// Geometry and distortion, every colatitude by arccos.
void literalGeometryAndDistortion(Units& io, const FiniteElementGrid& g, double radius, int iUnitT) {
    // Weights of the three corners at each integration point, adding up to 1 within rounding: the
    // centroid, three points near the middles of the sides, three near the corners. The row order
    // sets the point number printed in messages.
    static const double s[7][3] = {
        {0.3333333333333333, 0.3333333333333333, 0.3333333333333333},
        {0.0597158733333333, 0.4701420633333333, 0.4701420633333333},
        {0.4701420633333333, 0.0597158733333333, 0.4701420633333333},
        {0.4701420633333333, 0.4701420633333333, 0.0597158733333333},
        {0.7974269866666667, 0.1012865066666667, 0.1012865066666667},
        {0.1012865066666667, 0.7974269866666667, 0.1012865066666667},
        {0.1012865066666667, 0.1012865066666667, 0.7974269866666667},
    };
    std::vector<double> area(static_cast<std::size_t>(g.numEl) + 1);
    std::vector<std::array<double, 7>> detJ(static_cast<std::size_t>(g.numEl) + 1);
    for (int e = 1; e <= g.numEl; ++e) {
        double x[3], y[3], z[3];
        for (int c = 0; c < 3; ++c) {
            const int n = g.elementNodes[e][c];
            x[c] = std::sin(g.theta[n]) * std::cos(g.phi[n]);
            y[c] = std::sin(g.theta[n]) * std::sin(g.phi[n]);
            z[c] = std::cos(g.theta[n]);
        }
        // Cross product of two chord edges. Seen from outside the sphere, counterclockwise corners
        // make it point outward and clockwise corners inward, which later gives the Jacobian its
        // sign. Its length is twice the chord area on the unit sphere.
        const double cx = (y[1] - y[0]) * (z[2] - z[0]) - (y[2] - y[0]) * (z[1] - z[0]);
        const double cy = (z[1] - z[0]) * (x[2] - x[0]) - (z[2] - z[0]) * (x[1] - x[0]);
        const double cz = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
        const double len = std::sqrt(cx * cx + cy * cy + cz * cz);
        area[e] = 0.5 * radius * radius * len;
        double nx = 0, ny = 0, nz = 0, h = 0;
        // With coinciding or collinear corners there is no normal to divide out; normal and h stay
        // 0, which leaves the Jacobian at 0.
        if (len > 0) {
            nx = cx / len, ny = cy / len, nz = cz / len;
            h = nx * x[0] + ny * y[0] + nz * z[0];
        }
        for (int m = 0; m < 7; ++m) {
            const double qx = s[m][0] * x[0] + s[m][1] * x[1] + s[m][2] * x[2];
            const double qy = s[m][0] * y[0] + s[m][1] * y[1] + s[m][2] * y[2];
            const double qz = s[m][0] * z[0] + s[m][1] * z[1] + s[m][2] * z[2];
            const double q = std::sqrt(qx * qx + qy * qy + qz * qz);
            detJ[e][m] = 0;
            if (q == 0) continue;
            const double px = qx / q, py = qy / q, pz = qz / q;
            const double colat = std::acos(pz);
            if (colat <= 0 || colat >= pi) {
                writeRecord(io, iUnitT, Rec(" COLATITUDE OF INTEGRATION POINT").i(m + 1, 5).a(" OF ELEMENT").i(e, 5)
                                            .a(" IS OUT RANGE").d(colat * radToDeg, 14, 4));
                stopWith({io, iUnitT}, {});   // the message is written above
            }
            // The square is tested because it is the divisor, and it can underflow to 0 for a tiny
            // h. For three corners on perpendicular axes h is 1/sqrt(3) and np at the centroid is
            // 1, so the value is 1 / (1/3) = 3; with reversed corners both change sign and it is
            // -3.
            if (h * h > 0) {
                const double np = nx * px + ny * py + nz * pz;
                detJ[e][m] = np * np * np / (h * h);
            }
        }
    }
    bool failed = false;
    // Runs only after the geometry of all elements is done, so a point on a pole stops the run
    // before any distortion is reported. The area is not negative, so a product of 0 or less means
    // an inverted or degenerate element. All such points are written before the stop.
    for (int e = 1; e <= g.numEl; ++e)
        for (int m = 0; m < 7; ++m)
            if (area[e] * detJ[e][m] <= 0) {
                writeRecord(io, iUnitT, " ");
                writeRecord(io, iUnitT, Rec(" EXCESSIVELY DISTORTED ELEMENT LEADS TO NEGATIVE AREA AT POINT ")
                                            .i(m + 1, 1).a(" IN ELEMENT ").i(e, 5));
                writeRecord(io, iUnitT, Rec("AREA = ").p1().e(area[e], 12, 4).a("   detJ: ").f(detJ[e][m], 12, 6));
                failed = true;
            }
    if (failed) stopWith({io, iUnitT}, {});   // the message is written above
}

// Side s (1, 2, 3) of element e runs from sideFrom to sideTo.
int sideFrom(const FiniteElementGrid& g, int e, int s) { return g.elementNodes[e][s % 3]; }
// The remainder wraps the corner index: side 1 joins indices 1 and 2, side 2 joins 2 and 0, side 3
// joins 0 and 1, so side s lies opposite the s-th corner.
int sideTo(const FiniteElementGrid& g, int e, int s) { return g.elementNodes[e][(s + 1) % 3]; }

} // namespace

// Handles both ends of each fault, pairing corner 0 with 3 and corner 1 with 2. Only a is tested
// for an earlier visit: b may already belong to a group and is then averaged again from its moved
// position. Group order is a, b, then ascending node number, and must stay so because it sets the
// order of summation.
void literalMergeCoincidentNodes(Units& io, FiniteElementGrid& g, int iUnitT) {
    std::vector<bool> mark(static_cast<std::size_t>(g.numNod) + 1, false);
    if (g.nFl == 0) return;
    for (int k = 1; k <= g.nFl; ++k) {
        for (int end = 1; end <= 2; ++end) {
            const int a = end == 1 ? g.faultNodes[k][0] : g.faultNodes[k][1];
            const int b = end == 1 ? g.faultNodes[k][3] : g.faultNodes[k][2];
            if (mark[a]) continue;
            std::vector<int> group{a, b};
            mark[a] = true;
            mark[b] = true;
            double L = distance(g, a, b);
            for (int j = 1; j <= g.nFl; ++j) {
                bool touches = false;
                for (int c = 0; c < 4; ++c) touches = touches || g.faultNodes[j][c] == a || g.faultNodes[j][c] == b;
                if (touches) L = std::min(L, distance(g, g.faultNodes[j][0], g.faultNodes[j][1]));
            }
            // L is the smaller of the gap and the shortest near side of the faults touching a or
            // b. A gap of 0.004 degrees with sides of 1 degree gives a radius of 0.0004. If a and
            // b coincide, r is 0 and the strict comparison below gathers nobody.
            const double r = L / 10;
            for (int i = 1; i <= g.numNod; ++i) {
                if (mark[i]) continue;
                const double d = distance(g, a, i);
                if (d * d < r * r) {
                    if (static_cast<int>(group.size()) + 1 > mxStar) {
                        writeRecord(io, iUnitT, " ");
                        writeRecord(io, iUnitT, " INCREASE VALUE OF PARAMETER mxStar.");
                        stopWith({io, iUnitT}, {});   // the message is written above
                    }
                    group.push_back(i);
                    mark[i] = true;
                }
            }
            moveGroupToMean(g, group);
        }
    }
}

// Finds the element sides with no neighbour, marks and counts the distinct nodes along them, then
// walks from node to node around the perimeter. Where a fault lies along such a side, the fault's
// opposite side becomes the perimeter.
void literalSquare(Units& io, const FiniteElementGrid& g, int iUnitT) {
    const int numEl = g.numEl, nFl = g.nFl;
    std::vector<bool> mark(static_cast<std::size_t>(g.numNod) + 1, false);
    std::vector<std::array<bool, 4>> boundary(static_cast<std::size_t>(numEl) + 1, {false, false, false, false});
    std::vector<std::array<bool, 2>> exposed(static_cast<std::size_t>(nFl) + 1, {false, false});
    int count = 0;
    auto markNode = [&](int n) {
        if (!mark[n]) ++count;
        mark[n] = true;
    };
    for (int k = 1; k <= numEl; ++k) {
        for (int s = 1; s <= 3; ++s) {
            const int A = sideFrom(g, k, s), B = sideTo(g, k, s);
            int fault = 0;
            bool viaNear = false;
            for (int f = 1; f <= nFl && fault == 0; ++f) {
                // Elements sharing a side run along it in opposite directions, so a side lying on
                // the fault's near side goes from corner 1 to corner 0, and one on the far side
                // from corner 3 to corner 2.
                if (g.faultNodes[f][0] == B && g.faultNodes[f][1] == A) fault = f, viaNear = true;
                else if (g.faultNodes[f][2] == B && g.faultNodes[f][3] == A) fault = f, viaNear = false;
            }
            int P = A, Q = B;
            if (fault) {
                // Steps across the fault to the facing nodes, keeping the direction of travel; a
                // neighbour there must run from Q back to P. Without a fault, P and Q are simply A
                // and B.
                P = viaNear ? g.faultNodes[fault][2] : g.faultNodes[fault][0];
                Q = viaNear ? g.faultNodes[fault][3] : g.faultNodes[fault][1];
            }
            bool neighbour = false;
            // Looks outward from k in both directions until both candidates leave the range. Only
            // whether a match exists matters, not which element supplies it.
            for (int step = 1; !neighbour && (k - step >= 1 || k + step <= numEl); ++step)
                for (int cand : {k - step, k + step}) {
                    if (cand < 1 || cand > numEl || neighbour) continue;
                    for (int t = 1; t <= 3; ++t)
                        if (sideFrom(g, cand, t) == Q && sideTo(g, cand, t) == P) neighbour = true;
                }
            if (neighbour) continue;
            if (!fault) {
                boundary[k][s] = true;
                markNode(A);
                markNode(B);
            } else if (viaNear) {
                exposed[fault][1] = true;
                markNode(g.faultNodes[fault][2]);
                markNode(g.faultNodes[fault][3]);
            } else {
                exposed[fault][0] = true;
                markNode(g.faultNodes[fault][0]);
                markNode(g.faultNodes[fault][1]);
            }
        }
    }
    if (count > mxBn) {
        writeRecord(io, iUnitT, " ");
        writeRecord(io, iUnitT, Rec(" Increase array-size mxBn to at least ").i(count, 6));
        writeRecord(io, iUnitT, " (by adjusting formula) and recompile.");
        stopWith({io, iUnitT}, {});   // the message is written above
    }
    // A closed grid, such as a full shell, has no perimeter; without this return the walk would
    // start at node 0.
    if (count == 0) return;
    std::vector<int> list(static_cast<std::size_t>(count) + 2, 0);
    // Counting down leaves the lowest marked node as the start.
    for (int i = g.numNod; i >= 1; --i)
        if (mark[i]) list[1] = i;
    for (int k = 1; k <= count; ++k) {
        const int cur = list[k];
        if (!mark[cur]) {
            writeRecord(io, iUnitT, " ");
            writeRecord(io, iUnitT, " ERROR IN GRID, reported by -Square-:");
            writeRecord(io, iUnitT, " BOUNDARY IS NOT SIMPLY-CONNECTED.");
            writeRecord(io, iUnitT, Rec(" Closed loop of ").i(k - 2, 6).a(" nodes does not"));
            writeRecord(io, iUnitT, Rec("   include all ").i(count, 6).a(" boundary nodes."));
            writeRecord(io, iUnitT, " Run command PerimeterTest in -Meshpad-");
            writeRecord(io, iUnitT, "   for a map of the bad nodes.");
            writeRecord(io, iUnitT, " ");
            stopWith({io, iUnitT}, {});   // the message is written above
        }
        // The start keeps its mark at step 1 so that the walk can return to it. If a loop of 4
        // nodes closes while count is 7, step 5 is the start again and clears it, step 6 meets the
        // unmarked second node, and the message gives k - 2 = 4.
        if (k > 1) mark[cur] = false;
        int next = 0;
        for (int e = 1; e <= numEl && !next; ++e)
            for (int s = 1; s <= 3 && !next; ++s)
                if (boundary[e][s] && sideFrom(g, e, s) == cur) next = sideTo(g, e, s);
        // Tried only when no boundary element side leaves cur. Both directions, corner 0 to 1 and
        // corner 2 to 3, agree with that of the element sides across the fault.
        for (int f = 1; f <= nFl && !next; ++f) {
            if (exposed[f][0]) {
                if (g.faultNodes[f][0] == cur) next = g.faultNodes[f][1];
            } else if (exposed[f][1]) {
                if (g.faultNodes[f][2] == cur) next = g.faultNodes[f][3];
            }
        }
        // Last resort: hop to another node at the same place, as at a fault end where the
        // perimeter passes to the partner node. It must still be marked, which keeps the walk from
        // hopping back to a node it has cleared.
        for (int i = 1; i <= g.numNod && !next; ++i)
            if (i != cur && mark[i] && std::fabs(g.theta[i] - g.theta[cur]) < 1e-6 &&
                std::fabs(g.phi[i] - g.phi[cur]) < 1e-6)
                next = i;
        if (!next) {
            writeRecord(io, iUnitT, " BAD GRID TOPOLOGY: WHILE TRACING PERIMETER,");
            writeRecord(io, iUnitT, Rec(" COULD NOT FIND ANY WAY TO CONTINUE FROM NODE ").i(cur, 6));
            writeRecord(io, iUnitT, " EITHER THROUGH SHARED BOUNDARY ELEMENTS, OR");
            writeRecord(io, iUnitT, " THROUGH OTHER BOUNDARY NODES SHARING THE SAME POSITION.");
            stopWith({io, iUnitT}, {});   // the message is written above
        }
        if (k + 1 <= count) list[k + 1] = next;
    }
}

void literalVerifyGridTopology(Units& io, FiniteElementGrid& grid, double radius, double strikeSlipWedge,
                               int iUnitT) {
    // The merge must precede the geometry, so that elements are judged at their final positions,
    // and the perimeter walk, which passes between fault-end nodes only if their coordinates agree
    // within 1e-6.
    literalOrphans(io, grid, iUnitT);
    literalMergeCoincidentNodes(io, grid, iUnitT);
    literalGeometryAndDistortion(io, grid, radius, iUnitT);
    literalSquare(io, grid, iUnitT);
    // The dip classification has no search to index: the program's own is used.
    classifyFaultDips({io, iUnitT}, grid, strikeSlipWedge);
}

} // namespace lf::test
