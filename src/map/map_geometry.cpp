#include "map/map_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_set>

#include "common/capacities.h"

namespace lf::map {
namespace {

using Vec = std::array<double, 3>;

// Pieces cut at the map's edge meridian stop this far (degrees) short of it,
// so that no point lies on the edge, where a whole-Earth map could put it on
// either side.
constexpr double edgeInset = 1e-6;

Vec unitVector(double lon, double lat) {
    const double lo = lon * degToRad, la = lat * degToRad;
    return {std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
}
Vec nodeVector(const FiniteElementGrid& g, int i) { return unitVector(lonDeg(g, i), latDeg(g, i)); }

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// A longitude difference brought into [-180, 180).
double wrap180(double d) { return d - 360.0 * std::floor((d + 180.0) / 360.0); }
// A longitude brought into the frame's strip of 360 degrees centred on its
// central meridian, [centre - 180, centre + 180).
double intoStrip(const MapFrame& f, double lon) {
    const double west = f.centre - 180.0;
    const double d = lon - west;
    return west + (d - 360.0 * std::floor(d / 360.0));
}
// The strip of 360 degrees centred on the frame's central meridian, whose
// edges are the map's edge meridian.
double stripWest(const MapFrame& f) { return f.centre - 180.0; }

// The solid angle of the spherical triangle abc.
double sphericalArea(const Vec& a, const Vec& b, const Vec& c) {
    const double num = std::abs(dot(a, cross(b, c)));
    const double den = 1.0 + dot(a, b) + dot(b, c) + dot(c, a);
    return 2.0 * std::atan2(num, den);
}

// A vertex of a polygon being cut: map longitude, latitude, and weights over
// the three corners of its element.
struct Vertex {
    double lon, lat;
    Vec w;
};

Vertex lerp(const Vertex& p, const Vertex& q, double t) {
    Vertex v;
    v.lon = p.lon + t * (q.lon - p.lon);
    v.lat = p.lat + t * (q.lat - p.lat);
    for (int k = 0; k < 3; ++k) v.w[k] = p.w[k] + t * (q.w[k] - p.w[k]);
    return v;
}

// Keeps the part of a convex polygon on one side of the meridian x (keepWest:
// longitudes up to x; else from x on).
std::vector<Vertex> clip(const std::vector<Vertex>& poly, double x, bool keepWest) {
    std::vector<Vertex> out;
    const auto inside = [&](const Vertex& v) { return keepWest ? v.lon <= x : v.lon >= x; };
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vertex& p = poly[i];
        const Vertex& q = poly[(i + 1) % poly.size()];
        const bool pi = inside(p), qi = inside(q);
        if (pi) out.push_back(p);
        if (pi != qi) out.push_back(lerp(p, q, (x - p.lon) / (q.lon - p.lon)));
    }
    return out;
}

double polygonArea(const std::vector<Vertex>& p) {
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vertex& u = p[i];
        const Vertex& v = p[(i + 1) % p.size()];
        a += u.lon * v.lat - v.lon * u.lat;
    }
    return 0.5 * std::abs(a);
}

struct SurfaceBuilder {
    const FiniteElementGrid& g;
    const MapFrame& f;
    DrawSurface& s;

    int addPoint(const Vertex& v, const std::array<int, 3>& corners) {
        DrawPoint p;
        p.lon = v.lon;
        p.lat = v.lat;
        p.node = corners;
        for (int k = 0; k < 3; ++k) p.weight[k] = v.w[k];
        s.points.push_back(p);
        return static_cast<int>(s.points.size()) - 1;
    }

    // Draws the parts of a convex polygon that fall in the strip, each moved
    // by whole turns into it, as fans of triangles.
    void addPolygon(const std::vector<Vertex>& poly, const std::array<int, 3>& corners) {
        double lo = poly[0].lon, hi = poly[0].lon;
        for (const Vertex& v : poly) lo = std::min(lo, v.lon), hi = std::max(hi, v.lon);
        const double west = stripWest(f) + edgeInset, east = stripWest(f) + 360.0 - edgeInset;
        for (int turn = -2; turn <= 2; ++turn) {
            const double shift = 360.0 * turn;
            if (hi + shift < west || lo + shift > east) continue;
            std::vector<Vertex> piece = poly;
            for (Vertex& v : piece) v.lon += shift;
            piece = clip(clip(piece, west, false), east, true);
            if (piece.size() < 3 || polygonArea(piece) < 1e-12) continue;
            const int first = addPoint(piece[0], corners);
            int prev = addPoint(piece[1], corners);
            for (std::size_t k = 2; k < piece.size(); ++k) {
                const int next = addPoint(piece[k], corners);
                s.triangles.push_back({first, prev, next});
                prev = next;
            }
        }
    }

    // The weights, over the corners a, b, c, of the point where the axis
    // through the pole meets the plane of the flat triangle abc: the value the
    // element's linear interpolation gives at the pole.
    static Vec poleWeights(const Vec& a, const Vec& b, const Vec& c, double poleSign) {
        const Vec n = cross(minus(b, a), minus(c, a));
        const double nn = dot(n, n);
        const double nz = n[2] * poleSign;
        if (nn <= 0.0 || std::abs(nz) < 1e-300) return {1.0 / 3, 1.0 / 3, 1.0 / 3};
        const double t = dot(a, n) / nz;
        const Vec x{0.0, 0.0, t * poleSign};
        const double wa = dot(cross(minus(c, b), minus(x, b)), n) / nn;
        const double wb = dot(cross(minus(a, c), minus(x, c)), n) / nn;
        return {wa, wb, 1.0 - wa - wb};
    }

    void addElement(int e) {
        const std::array<int, 3> corners = g.elementNodes[static_cast<std::size_t>(e)];
        const int a = corners[0], b = corners[1], c = corners[2];
        const double la = intoStrip(f, lonDeg(g, a));
        const double lb = la + wrap180(lonDeg(g, b) - lonDeg(g, a));
        const double lc = lb + wrap180(lonDeg(g, c) - lonDeg(g, b));
        const double turn = lc + wrap180(lonDeg(g, a) - lonDeg(g, c)) - la;
        const Vertex va{la, latDeg(g, a), {1, 0, 0}}, vb{lb, latDeg(g, b), {0, 1, 0}}, vc{lc, latDeg(g, c), {0, 0, 1}};
        if (std::abs(turn) < 180.0) {
            const double west = stripWest(f) + edgeInset, east = stripWest(f) + 360.0 - edgeInset;
            const double lo = std::min({la, lb, lc}), hi = std::max({la, lb, lc});
            if (lo >= west && hi <= east) {
                s.triangles.push_back({a - 1, b - 1, c - 1});
                return;
            }
            addPolygon({va, vb, vc}, corners);
            return;
        }
        // The element goes round a pole: each side with the pole above (or
        // below) it is a band reaching the pole, cut like any polygon.
        const Vec pa = nodeVector(g, a), pb = nodeVector(g, b), pc = nodeVector(g, c);
        const double poleSign = pa[2] + pb[2] + pc[2] >= 0.0 ? 1.0 : -1.0;
        const Vec wp = poleWeights(pa, pb, pc, poleSign);
        const double poleLat = 90.0 * poleSign;
        const Vertex chain[4] = {va, vb, vc, {la + turn, latDeg(g, a), {1, 0, 0}}};
        for (int k = 0; k < 3; ++k) {
            const Vertex& p = chain[k];
            const Vertex& q = chain[k + 1];
            addPolygon({p, q, {q.lon, poleLat, wp}, {p.lon, poleLat, wp}}, corners);
        }
    }
};

// A line from p to q (map longitudes, q unwrapped near p), cut where it leaves
// the strip and continued from the other edge.
void addLine(std::vector<Polyline>& out, const MapFrame& f, double lonP, double latP, double lonQ, double latQ) {
    const double west = stripWest(f), east = west + 360.0;
    if (lonQ >= west && lonQ <= east) {
        out.push_back({{lonP, latP}, {lonQ, latQ}});
        return;
    }
    const double x = lonQ > east ? east : west;
    const double t = (x - lonP) / (lonQ - lonP);
    const double lat = latP + t * (latQ - latP);
    const double inward = lonQ > east ? -edgeInset : edgeInset;
    const double shift = lonQ > east ? -360.0 : 360.0;
    out.push_back({{lonP, latP}, {x + inward, lat}});
    out.push_back({{x + shift - inward, lat}, {lonQ + shift, latQ}});
}

void addLine(std::vector<Polyline>& out, const MapFrame& f, double lonP, double latP, double lonQRaw, double latQ,
             bool unwrapQ) {
    const double p = intoStrip(f, lonP);
    const double q = unwrapQ ? p + wrap180(lonQRaw - lonP) : lonQRaw;
    addLine(out, f, p, latP, q, latQ);
}

} // namespace

MapFrame chooseFrame(const FiniteElementGrid& g) {
    MapFrame f;
    double area = 0;
    for (int e = 1; e <= g.numEl; ++e) {
        const auto& n = g.elementNodes[static_cast<std::size_t>(e)];
        area += sphericalArea(nodeVector(g, n[0]), nodeVector(g, n[1]), nodeVector(g, n[2]));
    }
    const int nodes = g.numNod;
    if (nodes == 0) return f;
    if (area >= 2.0 * std::numbers::pi) {
        double sum = 0;
        for (int i = 1; i <= nodes; ++i) sum += lonDeg(g, i);
        double c = std::round(sum / nodes);
        c = c - 360.0 * std::floor((c + 180.0) / 360.0);
        f.global = true;
        f.centre = c;
        f.west = c - 180.0;
        f.east = c + 180.0;
        return f;
    }
    // Regional: the longitudes unwrapped round their circular mean.
    double sx = 0, sy = 0;
    for (int i = 1; i <= nodes; ++i) {
        sx += std::cos(g.phi[static_cast<std::size_t>(i)]);
        sy += std::sin(g.phi[static_cast<std::size_t>(i)]);
    }
    const double mean = (sx == 0.0 && sy == 0.0) ? 0.0 : std::atan2(sy, sx) * radToDeg;
    double w = 1e9, e = -1e9, s = 90, n = -90;
    for (int i = 1; i <= nodes; ++i) {
        const double lon = mean + wrap180(lonDeg(g, i) - mean), lat = latDeg(g, i);
        w = std::min(w, lon), e = std::max(e, lon), s = std::min(s, lat), n = std::max(n, lat);
    }
    const double mLon = std::max(0.1 * (e - w), 0.5), mLat = std::max(0.1 * (n - s), 0.5);
    f.global = false;
    if (e - w + 2.0 * mLon >= 360.0) {
        f.west = mean - 180.0;
        f.east = mean + 180.0;
    } else {
        f.west = w - mLon;
        f.east = e + mLon;
    }
    f.south = std::max(s - mLat, -90.0);
    f.north = std::min(n + mLat, 90.0);
    // A long thin grid gets a map at least a quarter as high as it is wide.
    const double wide = (f.east - f.west) * std::cos(0.5 * (f.south + f.north) * degToRad);
    if (f.north - f.south < 0.25 * wide) {
        const double mid = 0.5 * (f.south + f.north), half = 0.125 * wide;
        f.south = std::max(mid - half, -90.0);
        f.north = std::min(mid + half, 90.0);
    }
    f.centre = 0.5 * (f.west + f.east);
    f.mercator = f.south >= -80.0 && f.north <= 80.0;
    return f;
}

DrawSurface buildSurface(const FiniteElementGrid& g, const MapFrame& frame) {
    DrawSurface s;
    s.points.reserve(static_cast<std::size_t>(g.numNod) + 64);
    for (int i = 1; i <= g.numNod; ++i) {
        DrawPoint p;
        p.lon = intoStrip(frame, lonDeg(g, i));
        p.lat = latDeg(g, i);
        p.node = {i, i, i};
        p.weight = {1, 0, 0};
        s.points.push_back(p);
    }
    s.triangles.reserve(static_cast<std::size_t>(g.numEl));
    SurfaceBuilder b{g, frame, s};
    for (int e = 1; e <= g.numEl; ++e) b.addElement(e);
    return s;
}

std::vector<Polyline> meshLines(const FiniteElementGrid& g, const MapFrame& frame) {
    std::vector<Polyline> out;
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(static_cast<std::size_t>(g.numEl) * 2);
    for (int e = 1; e <= g.numEl; ++e) {
        const auto& n = g.elementNodes[static_cast<std::size_t>(e)];
        for (int k = 0; k < 3; ++k) {
            const int p = n[static_cast<std::size_t>(k)], q = n[static_cast<std::size_t>((k + 1) % 3)];
            const auto key = (static_cast<std::uint64_t>(std::min(p, q)) << 32) | static_cast<std::uint32_t>(std::max(p, q));
            if (!seen.insert(key).second) continue;
            addLine(out, frame, lonDeg(g, p), latDeg(g, p), lonDeg(g, q), latDeg(g, q), true);
        }
    }
    return out;
}

std::vector<Polyline> faultLines(const FiniteElementGrid& g, const MapFrame& frame) {
    std::vector<Polyline> out;
    const auto middle = [&](int i, int j, double& lon, double& lat) {
        const Vec a = nodeVector(g, i), b = nodeVector(g, j);
        const Vec m{a[0] + b[0], a[1] + b[1], a[2] + b[2]};
        const double r = std::sqrt(dot(m, m));
        if (r < 1e-12) {
            lon = lonDeg(g, i), lat = latDeg(g, i);
            return;
        }
        lon = std::atan2(m[1], m[0]) * radToDeg;
        lat = std::asin(std::clamp(m[2] / r, -1.0, 1.0)) * radToDeg;
    };
    for (int k = 1; k <= g.nFl; ++k) {
        const auto& n = g.faultNodes[static_cast<std::size_t>(k)];
        double lon1, lat1, lon2, lat2;
        middle(n[0], n[3], lon1, lat1);
        middle(n[1], n[2], lon2, lat2);
        addLine(out, frame, lon1, lat1, lon2, lat2, true);
    }
    return out;
}

} // namespace lf::map
