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

// The band of a latitude, held to the bands there are.
inline int bandOf(double latDeg, int bands) {
    const double x = (latDeg + 90.0) / 180.0 * bands;
    const int i = x >= 0 ? static_cast<int>(x) : 0;
    return i < bands ? i : bands - 1;
}

// The element's cap: about the direction of its corners' sum, reaching its
// farthest corner (a cap under a half sphere is convex, so it holds the
// element), widened by a margin for rounding.
void placeCap(PartElement& e, const std::array<UnitVector, 3>& c) {
    UnitVector m{c[0].x + c[1].x + c[2].x, c[0].y + c[1].y + c[2].y, c[0].z + c[1].z + c[2].z};
    const double len = std::sqrt(dot(m, m));
    if (!(len > 1e-12)) {
        e.capRadius = 180.0;
        return;
    }
    m = {m.x / len, m.y / len, m.z / len};
    double least = 1.0;
    for (const UnitVector& v : c) least = std::min(least, dot(m, v));
    e.capRadius = std::acos(std::clamp(least, -1.0, 1.0)) / degree + 1e-6;
    if (e.capRadius >= 90.0) {
        e.capRadius = 180.0;
        return;
    }
    e.capLat = std::asin(std::clamp(m.z, -1.0, 1.0)) / degree;
    e.capLon = std::atan2(m.y, m.x) / degree;
    e.latLo = std::max(-90.0, e.capLat - e.capRadius);
    e.latHi = std::min(90.0, e.capLat + e.capRadius);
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
    std::vector<UnitVector> r(static_cast<std::size_t>(grid.numNod) + 1);
    for (int k = 1; k <= grid.numNod; ++k) {
        const SamplePoint& s = positions[static_cast<std::size_t>(k - 1)];
        r[static_cast<std::size_t>(k)] = unitVectorOf(s.lon, s.lat);
    }

    const std::size_t numEl = grid.numEl > 0 ? static_cast<std::size_t>(grid.numEl) : 0;
    parts.elements.resize(numEl);
    for (std::size_t i = 0; i < numEl; ++i) {
        PartElement& e = parts.elements[i];
        std::array<UnitVector, 3> c;
        for (std::size_t q = 0; q < 3; ++q) {
            e.node[q] = grid.elementNodes[i + 1][q];
            e.number[q] = nodeNumberOf(grid, e.node[q]);
            c[q] = r[static_cast<std::size_t>(e.node[q])];
        }
        e.normal = {cross(c[1], c[2]), cross(c[2], c[0]), cross(c[0], c[1])};
        e.sum = {c[0].x + c[1].x + c[2].x, c[0].y + c[1].y + c[2].y, c[0].z + c[1].z + c[2].z};
        placeCap(e, c);
        for (std::size_t q = 0; q < 3; ++q) {
            e.sideR[q] = std::hypot(e.normal[q].x, e.normal[q].y);
            e.sideLon[q] = std::atan2(e.normal[q].y, e.normal[q].x) / degree;
        }
    }

    // Bands about as tall as an element, between a tenth of a degree and ten.
    const double mean = numEl > 0 ? std::sqrt(41253.0 / static_cast<double>(numEl)) : 10.0;
    parts.bands = static_cast<int>(std::ceil(180.0 / std::clamp(mean, 0.1, 10.0)));
    std::vector<std::vector<std::uint32_t>> lists(static_cast<std::size_t>(parts.bands));
    for (std::size_t i = 0; i < numEl; ++i) {
        const PartElement& e = parts.elements[i];
        const int lo = bandOf(e.latLo, parts.bands), hi = bandOf(e.latHi, parts.bands);
        for (int b = lo; b <= hi; ++b) lists[static_cast<std::size_t>(b)].push_back(static_cast<std::uint32_t>(i));
    }
    parts.bandStart.assign(static_cast<std::size_t>(parts.bands) + 1, 0);
    for (std::size_t b = 0; b < lists.size(); ++b)
        parts.bandStart[b + 1] = parts.bandStart[b] + static_cast<std::uint32_t>(lists[b].size());
    parts.bandElements.reserve(parts.bandStart.back());
    for (const auto& l : lists) parts.bandElements.insert(parts.bandElements.end(), l.begin(), l.end());
    return parts;
}

int nodeOwningPoint(const NodeParts& parts, double latDeg, const UnitVector& p) {
    if (parts.elements.empty()) return 0;
    // A latitude beyond a pole is banded by the point's own direction.
    const double lat = latDeg >= -90.0 && latDeg <= 90.0 ? latDeg : std::asin(std::clamp(p.z, -1.0, 1.0)) / degree;
    const auto b = static_cast<std::size_t>(bandOf(lat, parts.bands));
    int corner = 0;
    for (std::uint32_t q = parts.bandStart[b]; q < parts.bandStart[b + 1]; ++q)
        if (elementContains(parts.elements[parts.bandElements[q]], p, corner)) return corner;
    return 0;
}

LatticeColumns latticeColumns(double lonMin, double dLon, int columns) {
    LatticeColumns c;
    c.lonMin = lonMin;
    c.dLon = dLon;
    const std::size_t n = columns > 0 ? static_cast<std::size_t>(columns) : 0;
    c.lon.resize(n);
    c.cosLon.resize(n);
    c.sinLon.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
        c.lon[j] = lonMin + static_cast<double>(j) * dLon;
        c.cosLon[j] = std::cos(c.lon[j] * degree);
        c.sinLon[j] = std::sin(c.lon[j] * degree);
    }
    return c;
}

void ownersOfRow(const NodeParts& parts, const LatticeColumns& c, double latDeg, std::vector<int>& owner) {
    const int columns = static_cast<int>(c.lon.size());
    owner.assign(c.lon.size(), 0);
    if (parts.elements.empty() || columns == 0) return;
    const bool banded = latDeg >= -90.0 && latDeg <= 90.0;
    const double cl = std::cos(latDeg * degree), z = std::sin(latDeg * degree);

    // Tries element e over columns lo..hi (clamped), claiming the points it
    // contains that no earlier element did.
    const auto tryColumns = [&](const PartElement& e, long lo, long hi) {
        lo = std::max(lo, 0L);
        hi = std::min(hi, static_cast<long>(columns) - 1);
        int corner = 0;
        for (long j = lo; j <= hi; ++j) {
            const auto ju = static_cast<std::size_t>(j);
            if (owner[ju] != 0) continue;
            const UnitVector p{cl * c.cosLon[ju], cl * c.sinLon[ju], z};
            if (elementContains(e, p, corner)) owner[ju] = corner;
        }
    };

    const auto every = [&](std::uint32_t i) {
        const PartElement& e = parts.elements[i];
        if (e.capRadius >= 180.0 || !banded) {
            tryColumns(e, 0, columns - 1);
            return;
        }
        if (latDeg < e.latLo - 1e-9 || latDeg > e.latHi + 1e-9) return;
        // The cap on this row: cos(distance) >= cos(radius), an arc of
        // half-width h about the cap's longitude.
        const double across = cl * std::cos(e.capLat * degree);
        double half = 180.0;
        if (across > 1e-9) {
            const double t = (std::cos(e.capRadius * degree) - z * std::sin(e.capLat * degree)) / across;
            if (t > 1.0 + 1e-9) return;
            if (t > -1.0) half = std::acos(std::min(t, 1.0)) / degree + 1e-6;
        }
        // The window of the cap, narrowed to the hull of the arc on which
        // each side's determinant is not negative (by more than a margin far
        // beyond rounding): offsets from 0 to width east of start.
        half = std::min(half, 180.0);
        const double start = e.capLon - half;
        double from = 0.0, to = 2.0 * half;
        for (std::size_t q = 0; q < 3; ++q) {
            const double r = cl * e.sideR[q], need = -z * e.normal[q].z - 1e-12;   // r cos(lon - sideLon) >= need
            if (need <= -r) continue;   // the whole parallel
            if (need > r) return;       // none of it
            const double beta = std::acos(need / r) / degree + 1e-7;
            double s0 = std::fmod(e.sideLon[q] - beta - start, 360.0);
            if (s0 < 0) s0 += 360.0;
            const double e0 = s0 + 2.0 * beta;
            double hullFrom = 1e300, hullTo = -1e300;
            if (s0 <= 2.0 * half) {
                hullFrom = s0;
                hullTo = std::min(e0, 2.0 * half);
            }
            if (e0 - 360.0 >= 0.0) {
                hullFrom = 0.0;
                hullTo = std::max(hullTo, std::min(e0 - 360.0, 2.0 * half));
            }
            from = std::max(from, hullFrom);
            to = std::min(to, hullTo);
            if (from > to) return;
        }
        // The columns of the window, a turn east or west of it included; a
        // column to spare on each side.
        for (const double turn : {-360.0, 0.0, 360.0}) {
            const double lo = (start + from + turn - c.lonMin) / c.dLon, hi = (start + to + turn - c.lonMin) / c.dLon;
            if (!(hi >= -1.0 && lo <= static_cast<double>(columns))) continue;
            const double first = std::max(lo, -1.0), last = std::min(hi, static_cast<double>(columns));
            tryColumns(e, static_cast<long>(std::floor(first)) - 1, static_cast<long>(std::ceil(last)) + 1);
        }
    };

    if (banded) {
        const auto b = static_cast<std::size_t>(bandOf(latDeg, parts.bands));
        for (std::uint32_t q = parts.bandStart[b]; q < parts.bandStart[b + 1]; ++q) every(parts.bandElements[q]);
    } else {
        for (std::uint32_t i = 0; i < parts.elements.size(); ++i) every(i);
    }
}

} // namespace lf
