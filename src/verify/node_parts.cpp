#include "verify/node_parts.h"

#include <algorithm>
#include <cmath>

namespace lf {
namespace {

constexpr double degree = 0.017453292519943295;   // pi / 180

inline UnitVector cross(const UnitVector& u, const UnitVector& v) {
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}
inline double dot(const UnitVector& u, const UnitVector& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }

// det(u, v, w) = u . (v x w).
inline double det(const UnitVector& u, const UnitVector& v, const UnitVector& w) { return dot(u, cross(v, w)); }

inline int heldIndex(double x, int n) {
    const int i = x >= 0 ? static_cast<int>(x) : 0;
    return i < n ? i : n - 1;
}

} // namespace

UnitVector unitVectorOf(double lonDeg, double latDeg) {
    const double lon = lonDeg * degree, lat = latDeg * degree;
    const double c = std::cos(lat);
    return {c * std::cos(lon), c * std::sin(lon), std::sin(lat)};
}

NodeParts buildNodeParts(const FiniteElementGrid& grid, const std::vector<SamplePoint>& positions) {
    NodeParts parts;
    parts.numNod = grid.numNod;
    parts.nodeNumber.assign(static_cast<std::size_t>(grid.numNod) + 1, 0);
    for (int k = 1; k <= grid.numNod; ++k) parts.nodeNumber[static_cast<std::size_t>(k)] = nodeNumberOf(grid, k);
    std::vector<UnitVector> r(static_cast<std::size_t>(grid.numNod) + 1);
    for (int k = 1; k <= grid.numNod; ++k) {
        const SamplePoint& s = positions[static_cast<std::size_t>(k - 1)];
        r[static_cast<std::size_t>(k)] = unitVectorOf(s.lon, s.lat);
    }

    const std::size_t numEl = grid.numEl > 0 ? static_cast<std::size_t>(grid.numEl) : 0;
    parts.corners.resize(numEl);
    parts.cornerNodes.resize(numEl);
    // Bins about as wide as an element, between a quarter degree and ten.
    const double mean = numEl > 0 ? std::sqrt(41253.0 / static_cast<double>(numEl)) : 10.0;
    const double width = std::clamp(mean, 0.25, 10.0);
    parts.latBins = static_cast<int>(std::ceil(180.0 / width));
    parts.lonBins = static_cast<int>(std::ceil(360.0 / width));
    parts.binDeg = width;
    const double latW = 180.0 / parts.latBins, lonW = 360.0 / parts.lonBins;

    // Each element's bounding cap about the direction of its corners' sum
    // (the element lies in it: a cap under a half sphere is convex), widened
    // by a margin for rounding, as a range of bins.
    const std::size_t bins = static_cast<std::size_t>(parts.latBins) * static_cast<std::size_t>(parts.lonBins);
    std::vector<std::vector<std::uint32_t>> lists(bins);
    for (std::size_t e = 0; e < numEl; ++e) {
        const auto& en = grid.elementNodes[e + 1];
        for (int q = 0; q < 3; ++q) {
            parts.cornerNodes[e][static_cast<std::size_t>(q)] = en[static_cast<std::size_t>(q)];
            parts.corners[e][static_cast<std::size_t>(q)] = r[static_cast<std::size_t>(en[static_cast<std::size_t>(q)])];
        }
        const auto& c = parts.corners[e];
        UnitVector m{c[0].x + c[1].x + c[2].x, c[0].y + c[1].y + c[2].y, c[0].z + c[1].z + c[2].z};
        const double len = std::sqrt(dot(m, m));
        bool everywhere = !(len > 1e-12);
        double radius = 0, latC = 0, lonC = 0;
        if (!everywhere) {
            m = {m.x / len, m.y / len, m.z / len};
            double least = 1.0;
            for (const UnitVector& v : c) least = std::min(least, dot(m, v));
            radius = std::acos(std::clamp(least, -1.0, 1.0)) / degree + 1e-6;
            everywhere = radius >= 90.0;
            latC = std::asin(std::clamp(m.z, -1.0, 1.0)) / degree;
            lonC = std::atan2(m.y, m.x) / degree;
        }
        int iLo = 0, iHi = parts.latBins - 1;
        bool allLon = everywhere;
        double lonLo = 0, lonHi = 360.0;
        if (!everywhere) {
            const double south = latC - radius, north = latC + radius;
            iLo = heldIndex((south + 90.0) / latW, parts.latBins);
            iHi = heldIndex((north + 90.0) / latW, parts.latBins);
            if (south <= -90.0 || north >= 90.0) {
                allLon = true;
            } else {
                const double s = std::sin(radius * degree) / std::cos(latC * degree);
                if (s >= 1.0) {
                    allLon = true;
                } else {
                    const double half = std::asin(s) / degree + 1e-6;
                    lonLo = lonC - half;
                    lonHi = lonC + half;
                }
            }
        }
        int jLo = 0, jHi = parts.lonBins - 1;
        if (!allLon) {
            jLo = static_cast<int>(std::floor(lonLo / lonW));
            jHi = static_cast<int>(std::floor(lonHi / lonW));
            if (jHi - jLo >= parts.lonBins) {
                jLo = 0;
                jHi = parts.lonBins - 1;
            }
        }
        for (int i = iLo; i <= iHi; ++i)
            for (int j = jLo; j <= jHi; ++j) {
                const int jj = ((j % parts.lonBins) + parts.lonBins) % parts.lonBins;
                lists[static_cast<std::size_t>(i) * static_cast<std::size_t>(parts.lonBins) + static_cast<std::size_t>(jj)]
                    .push_back(static_cast<std::uint32_t>(e));
            }
    }
    parts.binStart.assign(bins + 1, 0);
    for (std::size_t b = 0; b < bins; ++b)
        parts.binStart[b + 1] = parts.binStart[b] + static_cast<std::uint32_t>(lists[b].size());
    parts.binElements.reserve(parts.binStart[bins]);
    for (const auto& l : lists) parts.binElements.insert(parts.binElements.end(), l.begin(), l.end());
    return parts;
}

bool elementContains(const NodeParts& parts, std::size_t e, const UnitVector& p) {
    const auto& c = parts.corners[e];
    if (det(p, c[1], c[2]) < 0.0 || det(c[0], p, c[2]) < 0.0 || det(c[0], c[1], p) < 0.0) return false;
    const UnitVector s{c[0].x + c[1].x + c[2].x, c[0].y + c[1].y + c[2].y, c[0].z + c[1].z + c[2].z};
    return dot(p, s) > 0.0;
}

int cornerOwning(const NodeParts& parts, std::size_t e, const UnitVector& p) {
    const auto& c = parts.corners[e];
    const double w[3] = {det(p, c[1], c[2]), det(c[0], p, c[2]), det(c[0], c[1], p)};
    int best = 0;
    for (int q = 1; q < 3; ++q) {
        const auto bq = static_cast<std::size_t>(best), qq = static_cast<std::size_t>(q);
        const int nq = parts.nodeNumber[static_cast<std::size_t>(parts.cornerNodes[e][qq])];
        const int nb = parts.nodeNumber[static_cast<std::size_t>(parts.cornerNodes[e][bq])];
        if (w[q] > w[best] || (w[q] == w[best] && nq < nb)) best = q;
    }
    return parts.cornerNodes[e][static_cast<std::size_t>(best)];
}

int nodeOwningPoint(const NodeParts& parts, double lonDeg, double latDeg, const UnitVector& p) {
    if (parts.corners.empty()) return 0;
    double lon = lonDeg, lat = latDeg;
    if (!(lat >= -90.0 && lat <= 90.0)) {   // beyond a pole: bin by the point's own direction
        lat = std::asin(std::clamp(p.z, -1.0, 1.0)) / degree;
        lon = std::atan2(p.y, p.x) / degree;
    }
    lon -= 360.0 * std::floor(lon / 360.0);
    const int i = heldIndex((lat + 90.0) / (180.0 / parts.latBins), parts.latBins);
    const int j = heldIndex(lon / (360.0 / parts.lonBins), parts.lonBins);
    const std::size_t b = static_cast<std::size_t>(i) * static_cast<std::size_t>(parts.lonBins) + static_cast<std::size_t>(j);
    for (std::uint32_t q = parts.binStart[b]; q < parts.binStart[b + 1]; ++q) {
        const std::size_t e = parts.binElements[q];
        if (elementContains(parts, e, p)) return cornerOwning(parts, e, p);
    }
    return 0;
}

} // namespace lf
