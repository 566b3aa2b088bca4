#include "verify/node_parts.h"

#include <algorithm>
#include <cmath>

namespace lf {
namespace {

constexpr double degree = 0.017453292519943295;   // pi / 180
constexpr double toDegrees = 57.29577951308232;   // 180 / pi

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
    e.capCosLat = std::cos(e.capLat * degree);
    e.capSinLat = std::sin(e.capLat * degree);
    e.capCosRadius = std::cos(e.capRadius * degree);
    e.latLo = std::max(-90.0, e.capLat - e.capRadius);
    e.latHi = std::min(90.0, e.capLat + e.capRadius);
}

// The element's tests as waves along a parallel. The rounding of p . n, p
// a lattice point (within 1e-15 or so of the parallel's circle in each
// coordinate), is below 4e-16 |n|_1 or so, and that of a comparison of two
// of them below 1e-15 (|n_k|_1 + |n_j|_1); the slack is a thousand times
// that, and a floor far under any normal a grid gives but above the
// underflow of the products.
void placeWaves(PartElement& e) {
    const auto norm1 = [](const UnitVector& n) { return std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z); };
    const auto minus = [](const UnitVector& u, const UnitVector& v) { return UnitVector{u.x - v.x, u.y - v.y, u.z - v.z}; };
    constexpr double relative = 1e-12, floor = 1e-280;
    e.wave = {e.normal[0], e.normal[1], e.normal[2], e.sum, minus(e.normal[0], e.normal[1]),
              minus(e.normal[0], e.normal[2]), minus(e.normal[1], e.normal[2])};
    for (std::size_t f = 0; f < 4; ++f) e.waveSlack[f] = relative * norm1(e.wave[f]) + floor;
    const std::size_t k[3] = {0, 0, 1}, j[3] = {1, 2, 2};
    for (std::size_t q = 0; q < 3; ++q)
        e.waveSlack[4 + q] = relative * (norm1(e.normal[k[q]]) + norm1(e.normal[j[q]])) + floor;
    for (std::size_t f = 0; f < 7; ++f) {
        e.waveR[f] = std::hypot(e.wave[f].x, e.wave[f].y);
        e.perWaveR[f] = e.waveR[f] > 1e-140 ? 1.0 / e.waveR[f] : 0.0;
        e.waveLon[f] = std::atan2(e.wave[f].y, e.wave[f].x) / degree;
    }
}

// floor and ceil of x as whole numbers, for |x| well inside the range of a
// long (the column positions here), without a call into the library.
inline long floorOf(double x) {
    const auto i = static_cast<long>(x);
    return static_cast<double>(i) > x ? i - 1 : i;
}
inline long ceilOf(double x) {
    const auto i = static_cast<long>(x);
    return static_cast<double>(i) < x ? i + 1 : i;
}

// The whole number nearest to q (|q| under 2^50): adding and taking off
// 1.5 * 2^52 leaves q rounded to a whole number.
inline double nearest(double q) {
    constexpr double whole = 6755399441055744.0;
    return (q + whole) - whole;
}

// An angle in degrees less the nearest whole number of turns: within half a
// turn of 0.
inline double offTurns(double d) { return d - 360.0 * nearest(d * (1.0 / 360.0)); }

// Columns from..to that must be tested one by one.
struct Zone {
    long from, to;
};

// Columns lo..hi in order, as zones (sorted, within lo..hi; those a few
// columns apart taken as one) given to zoned(from, to) and the runs between
// them to between(from, to).
template <class Zoned, class Between>
void walk(const std::vector<Zone>& zones, long lo, long hi, Zoned&& zoned, Between&& between) {
    long next = lo;   // the first column not yet taken
    std::size_t i = 0;
    while (next <= hi) {
        if (i < zones.size() && zones[i].from <= next) {
            long to = zones[i].to;
            for (++i; i < zones.size() && zones[i].from <= to + 4; ++i) to = std::max(to, zones[i].to);
            to = std::min(to, hi);
            if (to >= next) zoned(next, to);
            next = std::max(next, to + 1);
        } else {
            const long to = i < zones.size() ? std::min(zones[i].from - 1, hi) : hi;
            between(next, to);
            next = to + 1;
        }
    }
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
        placeWaves(e);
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
    RowWork work;   // the settings that measured fastest
    ownersOfRow(parts, c, latDeg, owner, work);
}

void ownersOfRow(const NodeParts& parts, const LatticeColumns& c, double latDeg, std::vector<int>& owner,
                 RowWork& work) {
    const int columns = static_cast<int>(c.lon.size());
    owner.assign(c.lon.size(), 0);
    if (parts.elements.empty() || columns == 0) return;
    const bool banded = latDeg >= -90.0 && latDeg <= 90.0;
    const double cl = std::cos(latDeg * degree), z = std::sin(latDeg * degree);
    // Beyond a pole the row is a parallel taken half a turn about.
    const double reach = std::fabs(cl), flip = cl < 0 ? 180.0 : 0.0;
    // Runs are taken for columns of a plain lattice (positions and steps
    // that no step of the arithmetic below can overflow) on a row of
    // finite latitude.
    const bool steady = c.dLon >= 1e-9 && c.dLon <= 360.0 && std::fabs(c.lonMin) < 1e6 &&
                        std::fabs(c.lonMin + c.dLon * columns) < 1e6 && std::isfinite(cl) && std::isfinite(z) &&
                        c.cosLon.size() == c.lon.size() && c.sinLon.size() == c.lon.size();
    const auto pointAt = [&](long j) {
        const auto ju = static_cast<std::size_t>(j);
        return UnitVector{cl * c.cosLon[ju], cl * c.sinLon[ju], z};
    };

    // Tries element e over columns lo..hi, claiming the points it contains
    // that no earlier element did.
    std::uint64_t tested = 0, taken = 0;
    const auto tryColumns = [&](const PartElement& e, long lo, long hi) {
        if (hi >= lo) tested += static_cast<std::uint64_t>(hi - lo + 1);
        int corner = 0;
        for (long j = lo; j <= hi; ++j) {
            const auto ju = static_cast<std::size_t>(j);
            if (owner[ju] != 0) continue;
            if (elementContains(e, pointAt(j), corner)) owner[ju] = corner;
        }
    };

    // Within the columns lo..hi of an element's window, positions are
    // counted in columns from lo; a longitude's position is taken within
    // half a turn of lo, a turn being perTurn columns.
    const double perColumn = steady ? 1.0 / c.dLon : 0.0, perTurn = 360.0 * perColumn,
                 perTurnInverse = c.dLon / 360.0;
    // z / reach and 1 / waveR are held under 1e140, so that t below stays
    // finite; a wave beyond them has its zeros left to the tests.
    const double zOverReach = steady && reach > 1e-140 ? z / reach : 0.0;
    struct Crests {
        double crest[7], trough[7];   // positions of each wave's crest and trough
    } at{};
    const auto place = [&](const PartElement& e, std::size_t f0, std::size_t f1, double base) {
        for (std::size_t f = f0; f < f1; ++f) {
            const double crest = offTurns(e.waveLon[f] + flip - base);
            at.crest[f] = crest * perColumn;
            at.trough[f] = (crest + 180.0) * perColumn;
        }
    };
    // Whether a position, or one a whole number of turns from it, is within
    // a column of positions u..v (u >= 0): x less whole turns to within half
    // a turn of u - 1, or that a turn on.
    const auto within1 = [&](double x, double u, double v) {
        const double y = x - (u - 1.0), length = v - u + 2.0;
        const double off = y - perTurn * nearest(y * perTurnInverse);
        return (off >= 0.0 && off <= length) || off + perTurn <= length;
    };

    // The sign test f of element e has over all of columns a..b, from its
    // values va and vb at the ends: along the parallel the test is the wave
    // R cos(lon - crest) + C (C = z n.z), whose least and greatest values
    // between the ends are at the ends or at its trough or crest (taken
    // whenever these are within a column of the run, far beyond their
    // rounding), and a lattice point between the ends lies on the wave
    // between them, within far less than the slack. 1 or -1: the test's
    // sign at every column of the run, with no zero; 0: not shown.
    const auto signOver = [&](const PartElement& e, std::size_t f, double va, double vb, double u, double v) {
        double least = std::min(va, vb), most = std::max(va, vb);
        const double r = reach * e.waveR[f], mid = z * e.wave[f].z;
        if (within1(at.crest[f], u, v)) most = std::max(most, mid + r);
        if (within1(at.trough[f], u, v)) least = std::min(least, mid - r);
        if (least > e.waveSlack[f]) return 1;
        if (most < -e.waveSlack[f]) return -1;
        return 0;
    };

    // The zones about the zeros along the row of tests f0..f1 - 1 of e
    // that fall in columns lo..hi (window from lo0, at longitude base), in
    // order: each the columns its rounding can reach, and at least those on
    // either side of it.
    const auto zerosOf = [&](const PartElement& e, std::size_t f0, std::size_t f1, long lo0, double base, long lo,
                             long hi, std::vector<Zone>& zones) {
        zones.clear();
        const double first = static_cast<double>(lo - lo0), last = static_cast<double>(hi - lo0);
        for (std::size_t f = f0; f < f1; ++f) {
            if (!(e.perWaveR[f] > 0) || !(reach > 1e-140)) continue;
            const double t = -zOverReach * e.wave[f].z * e.perWaveR[f];   // cos(lon - crest) at the zeros
            if (!(std::fabs(t) <= 1.0)) continue;
            const double half = std::acos(t) * toDegrees, crest = offTurns(e.waveLon[f] + flip - base);
            // How far the zeros can be off, in columns: t within 1e-12, the
            // crest within 1e-7 degrees; at least a twentieth of a column.
            const double square = 1.0 - t * t;
            double spare = 0.05 + 1e-7 * perColumn;
            if (square < 1e-6) {
                const double sine = std::sqrt(std::max(square, 0.0));
                spare += std::min(std::min(sine > 1e-5 ? 1e-12 / sine : 2e-6, 1e-2) * toDegrees * perColumn, 64.0);
            }
            for (const double zero : {crest - half, crest + half}) {
                const double low = first - spare - 1.0, high = last + spare + 1.0;
                double x = zero * perColumn;
                x += perTurn * nearest((low - x) * perTurnInverse);
                if (x < low) x += perTurn;
                for (; x <= high; x += perTurn) {
                    const long from = std::max(lo0 + floorOf(x - spare), lo);
                    const long to = std::min(lo0 + ceilOf(x + spare), hi);
                    if (from <= to) zones.push_back({from, to});
                }
            }
        }
        for (std::size_t i = 1; i < zones.size(); ++i)   // a few: sorted by insertion
            for (std::size_t j = i; j > 0 && zones[j].from < zones[j - 1].from; --j) std::swap(zones[j], zones[j - 1]);
    };

    // Within a run of columns a..b where e's sides and side of the sphere
    // are shown to hold, the runs between the zeros of the comparisons go
    // whole to the corner these pick.
    std::vector<Zone> outer, inner;
    const auto within = [&](const PartElement& e, long lo0, double base, long a, long b) {
        place(e, 4, 7, base);
        zerosOf(e, 4, 7, lo0, base, a, b, inner);
        walk(inner, a, b, [&](long u, long v) { tryColumns(e, u, v); }, [&](long u, long v) {
            if (v - u < 4) {
                tryColumns(e, u, v);
                return;
            }
            const UnitVector pu = pointAt(u), pv = pointAt(v);
            const auto ru = static_cast<double>(u - lo0), rv = static_cast<double>(v - lo0);
            const auto signOf = [&](std::size_t f) { return signOver(e, f, dot(pu, e.wave[f]), dot(pv, e.wave[f]), ru, rv); };
            // Corner 0 against 1 and 2; the third comparison only if needed.
            const int s01 = signOf(4), s02 = signOf(5);
            int best = -1;
            if (s01 > 0 && s02 > 0) best = 0;
            else if (s01 < 0 || s02 < 0) {
                const int s12 = signOf(6);
                if (s01 < 0 && s12 > 0) best = 1;
                else if (s02 < 0 && s12 < 0) best = 2;
            }
            if (best < 0) {
                tryColumns(e, u, v);
                return;
            }
            const int node = e.node[static_cast<std::size_t>(best)];
            taken += static_cast<std::uint64_t>(v - u + 1);
            for (long j = u; j <= v; ++j) {
                int& o = owner[static_cast<std::size_t>(j)];
                if (o == 0) o = node;
            }
        });
    };

    // Element e over columns lo..hi (clamped): the columns about each zero
    // of a side or of the side of the sphere are tested one by one; a run
    // between them is none of e's when one of those is shown to fail over
    // all of it, goes on to the comparisons when all four are shown to hold,
    // and is tested column by column else.
    const auto fill = [&](const PartElement& e, long lo, long hi, bool sphereHolds) {
        lo = std::max(lo, 0L);
        hi = std::min(hi, static_cast<long>(columns) - 1);
        if (lo > hi) return;
        if (!steady || hi - lo < 16) {
            tryColumns(e, lo, hi);
            return;
        }
        const double base = c.lon[static_cast<std::size_t>(lo)];
        place(e, 0, 4, base);
        // The side of the sphere, known or shown to hold over the window, is
        // left out.
        std::size_t tests = 4;
        if (sphereHolds) tests = 3;
        else {
            const int sign = signOver(e, 3, dot(pointAt(lo), e.sum), dot(pointAt(hi), e.sum), 0.0,
                                      static_cast<double>(hi - lo));
            if (sign < 0) return;
            if (sign > 0) tests = 3;
        }
        zerosOf(e, 0, tests, lo, base, lo, hi, outer);
        walk(outer, lo, hi, [&](long u, long v) { tryColumns(e, u, v); }, [&](long u, long v) {
            if (v - u < 4) {
                tryColumns(e, u, v);
                return;
            }
            const UnitVector pu = pointAt(u), pv = pointAt(v);
            const auto ru = static_cast<double>(u - lo), rv = static_cast<double>(v - lo);
            bool shown = true;
            for (std::size_t f = 0; f < tests; ++f) {
                const int sign = signOver(e, f, dot(pu, e.wave[f]), dot(pv, e.wave[f]), ru, rv);
                if (sign < 0) return;   // none of the run is e's
                if (sign == 0) shown = false;
            }
            if (shown) within(e, lo, base, u, v);
            else tryColumns(e, u, v);
        });
    };

    // A window narrowed to the hull of the sides' arcs most often runs from
    // where the element begins on the row to where it ends: its few columns
    // at either end are tested, and the run between goes on to the
    // comparisons when the sides are shown to hold over all of it; else the
    // window is taken as any other.
    const auto fillHull = [&](const PartElement& e, long lo, long hi, bool sphereHolds) {
        lo = std::max(lo, 0L);
        hi = std::min(hi, static_cast<long>(columns) - 1);
        if (!steady || !sphereHolds || hi - lo < 16) {
            fill(e, lo, hi, sphereHolds);
            return;
        }
        const long a = lo + 2, b = hi - 2;
        const double base = c.lon[static_cast<std::size_t>(lo)];
        place(e, 0, 3, base);
        const UnitVector pa = pointAt(a), pb = pointAt(b);
        const auto ra = static_cast<double>(a - lo), rb = static_cast<double>(b - lo);
        for (std::size_t f = 0; f < 3; ++f)
            if (signOver(e, f, dot(pa, e.wave[f]), dot(pb, e.wave[f]), ra, rb) <= 0) {
                fill(e, lo, hi, sphereHolds);
                return;
            }
        tryColumns(e, lo, a - 1);
        within(e, lo, base, a, b);
        tryColumns(e, b + 1, hi);
    };

    const double perStep = 1.0 / c.dLon;
    const auto every = [&](std::uint32_t i) {
        const PartElement& e = parts.elements[i];
        if (e.capRadius >= 180.0 || !banded) {
            fill(e, 0, columns - 1, false);
            return;
        }
        if (latDeg < e.latLo - 1e-9 || latDeg > e.latHi + 1e-9) return;
        // The cap on this row: cos(distance) >= cos(radius), an arc of
        // half-width h about the cap's longitude.
        const double across = cl * e.capCosLat;
        double half = 180.0;
        if (across > 1e-9) {
            const double t = (e.capCosRadius - z * e.capSinLat) / across;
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
            const double r = cl * e.waveR[q], need = -z * e.normal[q].z - 1e-12;   // r cos(lon - crest) >= need
            if (need <= -r) continue;   // the whole parallel
            if (need > r) return;       // none of it
            const double beta = std::acos(need / r) / degree + 1e-7;
            double s0 = std::fmod(e.waveLon[q] - beta - start, 360.0);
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
        // A window of few columns is tested point by point: taking it in
        // runs costs about as much as testing some fifty points.
        const bool narrow = (to - from) * perStep < work.runsFrom;
        // Every point of the window is within three columns' longitude, so
        // within as many degrees of arc, of the cap: under 89 degrees from the
        // corners' sum, the side of the sphere holds there by far.
        const bool sphereHolds = e.capRadius + 3.0 * c.dLon < 89.0;
        // The columns of the window, a turn east or west of it included; a
        // column to spare on each side.
        for (const double turn : {-360.0, 0.0, 360.0}) {
            const double lo = (start + from + turn - c.lonMin) * perStep, hi = lo + (to - from) * perStep;
            if (!(hi >= -1.0 && lo <= static_cast<double>(columns))) continue;
            const double first = std::max(lo, -1.0), last = std::min(hi, static_cast<double>(columns));
            if (narrow) tryColumns(e, std::max(floorOf(first) - 1, 0L), std::min(ceilOf(last) + 1, columns - 1L));
            else fillHull(e, floorOf(first) - 1, ceilOf(last) + 1, sphereHolds);
        }
    };

    if (banded) {
        const auto b = static_cast<std::size_t>(bandOf(latDeg, parts.bands));
        for (std::uint32_t q = parts.bandStart[b]; q < parts.bandStart[b + 1]; ++q) every(parts.bandElements[q]);
    } else {
        for (std::uint32_t i = 0; i < parts.elements.size(); ++i) every(i);
    }
    work.tested += tested;
    work.taken += taken;
}

} // namespace lf
