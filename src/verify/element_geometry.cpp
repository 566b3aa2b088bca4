#include "verify/element_geometry.h"

#include <cmath>
#include <vector>

#include "common/capacities.h"
#include "common/fields.h"
#include "common/stop.h"
#include "verify/angular_distance.h"

namespace lf {
namespace {

struct Vec3 {
    double x, y, z;
};

// r = (sin theta cos phi, sin theta sin phi, cos theta) of every node, computed once.
std::vector<Vec3> unitVectors(const FiniteElementGrid& g) {
    std::vector<Vec3> r(static_cast<std::size_t>(g.numNod) + 1, Vec3{0, 0, 0});
    for (int n = 1; n <= g.numNod; ++n) {
        const double s = std::sin(g.theta[n]);
        r[n] = {s * std::cos(g.phi[n]), s * std::sin(g.phi[n]), std::cos(g.theta[n])};
    }
    return r;
}

} // namespace

void computeElementGeometry(const MessageSink& out, const FiniteElementGrid& grid, double radius, ElementGeometry& geo) {
    const std::size_t size = static_cast<std::size_t>(grid.numEl) + 1;
    geo.chordArea.assign(size, 0.0);
    geo.areaJacobian.assign(size, {});
    const std::vector<Vec3> r = unitVectors(grid);
    for (int e = 1; e <= grid.numEl; ++e) {
        const auto& en = grid.elementNodes[e];
        const Vec3 r1 = r[en[0]], r2 = r[en[1]], r3 = r[en[2]];

        // c = (r2 - r1) x (r3 - r1): twice the chord triangle's area along its normal.
        const double cx = (r2.y - r1.y) * (r3.z - r1.z) - (r3.y - r1.y) * (r2.z - r1.z);
        const double cy = (r2.z - r1.z) * (r3.x - r1.x) - (r3.z - r1.z) * (r2.x - r1.x);
        const double cz = (r2.x - r1.x) * (r3.y - r1.y) - (r2.y - r1.y) * (r3.x - r1.x);
        const double length = std::sqrt(cx * cx + cy * cy + cz * cz);
        geo.chordArea[e] = 0.5 * radius * radius * length;

        // Unit normal n and the plane's distance h from the centre; without an
        // area there is no normal and h stays 0.
        double nx = 0, ny = 0, nz = 0, h = 0;
        if (length > 0) {
            nx = cx / length;
            ny = cy / length;
            nz = cz / length;
            h = nx * r1.x + ny * r1.y + nz * r1.z;
        }
        const double h2 = h * h;

        for (int m = 1; m <= 7; ++m) {
            const auto& s = integrationPoints[m - 1];
            // Q on the chord triangle, P its projection onto the unit sphere.
            const double qx = s[0] * r1.x + s[1] * r2.x + s[2] * r3.x;
            const double qy = s[0] * r1.y + s[1] * r2.y + s[2] * r3.y;
            const double qz = s[0] * r1.z + s[1] * r2.z + s[2] * r3.z;
            const double q = std::sqrt(qx * qx + qy * qy + qz * qz);
            // Q = 0 only when the chord plane passes through the centre (h = 0):
            // the point has no position and the element is rejected below.
            if (!(q > 0)) {
                geo.areaJacobian[e][m - 1] = 0;
                continue;
            }
            const double px = qx / q, py = qy / q, pz = qz / q;

            // colatitude = arccos(Pz). It lies well inside (0, pi) whenever
            // |Pz| < 0.99, so arccos is needed only near the poles.
            if (!(std::fabs(pz) < 0.99)) {
                const double colatitude = std::acos(pz);
                // "IS OUT RANGE" is the program's exact text.
                if (colatitude <= 0 || colatitude >= verifyPi) {
                    stopWith(out,
                             {Rec(" COLATITUDE OF INTEGRATION POINT").i(m, 5).a(" OF ELEMENT").i(e, 5)
                                  .a(" IS OUT RANGE").d(colatitude * radToDeg, 14, 4)});
                }
            }

            // detJ = (n . P)**3 / h**2: the area on the unit sphere per area of
            // the chord plane projected onto it from the centre. With h**2 = 0
            // it has no value and is taken as 0.
            if (h2 > 0) {
                const double np = nx * px + ny * py + nz * pz;
                geo.areaJacobian[e][m - 1] = np * np * np / h2;
            } else {
                geo.areaJacobian[e][m - 1] = 0;
            }
        }
    }
}

} // namespace lf
