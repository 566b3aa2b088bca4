#include "lib/grid_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <vector>

#include "common/capacities.h"
#include "verify/element_geometry.h"

namespace lf::tools {
namespace {

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec normalized(Vec a) { return (1 / std::sqrt(dot(a, a))) * a; }

// The value a fixed-format field would give back when read: the decimal
// rounding of the writer, then the reader's conversion.
double roundedAs(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return std::strtod(text, nullptr);
}
double toFileDegrees(double v) { return roundedAs("%.5f", v); }   // F11.5
double toThreeDigits(double v) { return roundedAs("%.2E", v); }   // ES10.2
double toTenthDegree(double v) { return roundedAs("%.1f", v); }   // F6.1

double patternElevation(double lonDeg, double latDeg) {
    return -1500 + 3500 * std::sin(2 * lonDeg * degToRad + 0.3) * std::cos(3 * latDeg * degToRad);
}

std::string paddedTitle(const std::string& title) {
    std::string t = title.substr(0, std::min<std::size_t>(title.size(), 80));
    t.resize(80, ' ');
    return t;
}

// Sizes the grid's arrays for its counts (entry 0 unused) and sets the
// numbering, the title and the nodal values from the node positions.
void finish(GeneratedGrid& out, const NodeNumbering& numbering, const NodeValues& values,
            const std::string& defaultTitle) {
    FiniteElementGrid& g = out.grid;
    if (numbering.fakeNodes < 0 || numbering.fakeNodes > g.numNod)
        throw std::invalid_argument("fake nodes must be between 0 and the number of nodes");
    g.nFakeN = numbering.fakeNodes;
    g.nRealN = g.numNod - g.nFakeN;
    g.N1000 = numbering.n1000;
    if (g.N1000 == 0) {
        g.N1000 = 1000;
        while (g.N1000 < g.nRealN) g.N1000 *= 10;
    }
    if (g.N1000 < g.nRealN) throw std::invalid_argument("N1000 must not be below the number of real nodes");
    g.brief = true;
    g.title = paddedTitle(values.title.empty() ? defaultTitle : values.title);
    g.elementLR.assign(static_cast<std::size_t>(g.numEl) + 1, 0);
    g.faultLR.assign(static_cast<std::size_t>(g.nFl) + 1, 0);
    if (g.faultOffset.size() != static_cast<std::size_t>(g.nFl) + 1)
        g.faultOffset.assign(static_cast<std::size_t>(g.nFl) + 1, 0.0);
    g.greatestFaultOffset = 0;
    for (int f = 1; f <= g.nFl; ++f) g.greatestFaultOffset = std::max(g.greatestFaultOffset, g.faultOffset[f]);

    out.nodal.resize(g.numNod);
    const double heatFlow = toThreeDigits(values.heatFlow);
    for (int i = 1; i <= g.numNod; ++i) {
        const double lon = lonDeg(g, i);
        const double lat = latDeg(g, i);
        out.nodal.ELEV[i] = toThreeDigits(patternElevation(lon, lat));
        out.nodal.dQdTdA[i] = heatFlow;
    }
}

// Node position from degrees, rounded as in a file and converted as the reader does.
void setPosition(FiniteElementGrid& g, int i, double lonDeg, double latDeg) {
    g.phi[i] = toFileDegrees(lonDeg) * degToRad;
    g.theta[i] = (90 - toFileDegrees(latDeg)) * degToRad;
}

Vec unitOf(const FiniteElementGrid& g, int i) {
    const double s = std::sin(g.theta[i]);
    return {s * std::cos(g.phi[i]), s * std::sin(g.phi[i]), std::cos(g.theta[i])};
}

// Rotation by z(a) y(b) z(c).
Vec rotated(Vec v, double a, double b, double c) {
    auto rz = [](Vec p, double t) {
        return Vec{std::cos(t) * p.x - std::sin(t) * p.y, std::sin(t) * p.x + std::cos(t) * p.y, p.z};
    };
    auto ry = [](Vec p, double t) {
        return Vec{std::cos(t) * p.x + std::sin(t) * p.z, p.y, -std::sin(t) * p.x + std::cos(t) * p.z};
    };
    return rz(ry(rz(v, c), b), a);
}

// The integration points are the verification's own (integrationPoints).
constexpr const auto& points = integrationPoints;

// True when no node lies within 0.1 degree of a pole and no integration point
// within 1e-4 radians.
bool clearOfPoles(const FiniteElementGrid& g) {
    for (int i = 1; i <= g.numNod; ++i)
        if (std::fabs(latDeg(g, i)) > 89.9) return false;
    for (int e = 1; e <= g.numEl; ++e) {
        const auto& n = g.elementNodes[e];
        const Vec r1 = unitOf(g, n[0]), r2 = unitOf(g, n[1]), r3 = unitOf(g, n[2]);
        for (const auto& s : points) {
            const Vec q = s[0] * r1 + s[1] * r2 + s[2] * r3;
            if (std::fabs(q.z) / std::sqrt(dot(q, q)) > 1 - 5e-9) return false;
        }
    }
    return true;
}

// Puts every element's nodes in counterclockwise order seen from outside.
void orientElements(FiniteElementGrid& g) {
    for (int e = 1; e <= g.numEl; ++e) {
        auto& n = g.elementNodes[e];
        const Vec r1 = unitOf(g, n[0]), r2 = unitOf(g, n[1]), r3 = unitOf(g, n[2]);
        if (dot(cross(r2 - r1, r3 - r1), r1) < 0) std::swap(n[1], n[2]);
    }
}

} // namespace

int shellFrequencyForNodes(int nodes) {
    int f = 1;
    while (10 * (f + 1) * (f + 1) + 2 <= nodes) ++f;
    return f;
}

GeneratedGrid makeGlobalShell(const ShellOptions& options) {
    const int freq = options.frequency;
    if (freq < 1) throw std::invalid_argument("the shell frequency must be at least 1");

    // The icosahedron: vertices (0, +-1, +-g), (+-1, +-g, 0), (+-g, 0, +-1) with g
    // the golden ratio; faces are the triples at mutual distance 2.
    const double gr = (1 + std::sqrt(5.0)) / 2;
    std::vector<Vec> v;
    for (double s1 : {-1.0, 1.0})
        for (double s2 : {-1.0, 1.0}) {
            v.push_back({0, s1, s2 * gr});
            v.push_back({s1, s2 * gr, 0});
            v.push_back({s2 * gr, 0, s1});
        }
    std::vector<std::array<int, 3>> faces;
    auto edge = [&](int a, int b) { return std::fabs(dot(v[a] - v[b], v[a] - v[b]) - 4) < 1e-9; };
    for (int a = 0; a < 12; ++a)
        for (int b = a + 1; b < 12; ++b)
            for (int c = b + 1; c < 12; ++c)
                if (edge(a, b) && edge(b, c) && edge(a, c)) {
                    if (dot(cross(v[b] - v[a], v[c] - v[a]), v[a]) > 0)
                        faces.push_back({a, b, c});
                    else
                        faces.push_back({a, c, b});
                }

    // Points of each face at area coordinates (f - i - j, i, j) / f, shared
    // between faces through a key of their non-zero weights by vertex, and
    // placed from that key so that shared points are computed once.
    std::map<std::vector<std::pair<int, int>>, int> nodeOf;
    std::vector<Vec> positions(1);
    auto pointAt = [&](const std::array<int, 3>& face, int i, int j) {
        std::vector<std::pair<int, int>> key;
        const int w[3] = {freq - i - j, i, j};
        for (int c = 0; c < 3; ++c)
            if (w[c] > 0) key.push_back({face[c], w[c]});
        std::sort(key.begin(), key.end());
        auto [it, inserted] = nodeOf.try_emplace(key, static_cast<int>(positions.size()));
        if (inserted) {
            Vec p{0, 0, 0};
            for (const auto& [vertex, weight] : key) p = p + static_cast<double>(weight) * v[vertex];
            positions.push_back(normalized(p));
        }
        return it->second;
    };
    std::vector<std::array<int, 3>> triangles(1);
    for (const auto& face : faces)
        for (int j = 0; j < freq; ++j)
            for (int i = 0; i + j < freq; ++i) {
                triangles.push_back({pointAt(face, i, j), pointAt(face, i + 1, j), pointAt(face, i, j + 1)});
                if (i + j < freq - 1)
                    triangles.push_back(
                        {pointAt(face, i + 1, j), pointAt(face, i + 1, j + 1), pointAt(face, i, j + 1)});
            }

    GeneratedGrid out;
    FiniteElementGrid& g = out.grid;
    g.numNod = static_cast<int>(positions.size()) - 1;
    g.numEl = static_cast<int>(triangles.size()) - 1;
    g.elementNodes = triangles;
    g.theta.assign(positions.size(), 0.0);
    g.phi.assign(positions.size(), 0.0);
    g.nFl = 0;
    g.faultNodes.assign(1, {0, 0, 0, 0});
    g.faultDips.assign(1, {0, 0});

    // A rotation that keeps the poles away from nodes and integration points;
    // the first of a fixed sequence of tries that does.
    for (int attempt = 0;; ++attempt) {
        const double a = 0.3 + 0.7 * attempt, b = 0.41 + 0.13 * attempt, c = 0.17 + 0.29 * attempt;
        for (int i = 1; i <= g.numNod; ++i) {
            const Vec p = rotated(positions[i], a, b, c);
            const double lat = std::asin(std::clamp(p.z, -1.0, 1.0)) / degToRad;
            const double lon = std::atan2(p.y, p.x) / degToRad;
            setPosition(g, i, lon, lat);
        }
        if (clearOfPoles(g)) break;
        if (attempt > 100) throw std::runtime_error("no rotation keeps the shell off the poles");
    }
    orientElements(g);
    finish(out, options.numbering, options.values, "Global shell: subdivided icosahedron");
    return out;
}

void sizePatchForNodes(PatchOptions& o, int nodes) {
    // Cells of about equal extent east and north at the middle latitude.
    const double midLat = 0.5 * (o.latMin + o.latMax) * degToRad;
    const double width = std::fabs(o.lonMax - o.lonMin) * std::max(std::cos(midLat), 0.05);
    const double height = std::fabs(o.latMax - o.latMin);
    const double aspect = width / std::max(height, 1e-9);
    // columns * rows + faultLines * rows = nodes, columns - 1 = aspect (rows - 1).
    int rows = 2;
    for (int r = 2; r < 100000; ++r) {
        const int cols = std::max(2, static_cast<int>(std::lround(aspect * (r - 1))) + 1);
        if ((cols + o.faultLines) * r > nodes) break;
        rows = r;
    }
    o.rows = rows;
    o.columns = std::max({2, o.faultLines + 2, nodes / rows - o.faultLines});
}

GeneratedGrid makeRegionalPatch(const PatchOptions& o) {
    if (o.columns < 2 || o.rows < 2) throw std::invalid_argument("a patch needs at least 2 columns and 2 rows");
    if (o.faultLines < 0 || o.faultLines > o.columns - 2)
        throw std::invalid_argument("a patch has room for at most columns - 2 fault lines");
    if (std::fabs(o.latMin) > 89.99 || std::fabs(o.latMax) > 89.99)
        throw std::invalid_argument("patch latitudes must lie within +-89.99 degrees");

    const int cols = o.columns, rows = o.rows, m = o.faultLines;
    // faultAt[i]: the fault line (1..m) along column i, 0 for none.
    std::vector<int> faultAt(static_cast<std::size_t>(cols) + 1, 0);
    for (int t = 1; t <= m; ++t) {
        const int c = 1 + static_cast<int>(std::lround(static_cast<double>(t) * (cols - 1) / (m + 1)));
        faultAt[c] = t;
    }

    GeneratedGrid out;
    FiniteElementGrid& g = out.grid;
    const int regular = cols * rows;
    g.numNod = regular + m * rows;
    g.theta.assign(static_cast<std::size_t>(g.numNod) + 1, 0.0);
    g.phi.assign(static_cast<std::size_t>(g.numNod) + 1, 0.0);
    auto west = [&](int i, int j) { return (j - 1) * cols + i; };
    auto east = [&](int i, int j) { return faultAt[i] ? regular + (faultAt[i] - 1) * rows + j : west(i, j); };
    auto lonAt = [&](int i) {
        double lon = o.lonMin + (o.lonMax - o.lonMin) * (i - 1) / (cols - 1);
        if (o.wrapLongitudes && lon > 180) lon -= 360;
        return lon;
    };
    for (int j = 1; j <= rows; ++j) {
        const double lat = o.latMin + (o.latMax - o.latMin) * (j - 1) / (rows - 1);
        for (int i = 1; i <= cols; ++i) {
            setPosition(g, west(i, j), lonAt(i), lat);
            if (faultAt[i]) {
                double lon = lonAt(i) + o.gap;
                if (o.wrapLongitudes && lon > 180) lon -= 360;
                setPosition(g, east(i, j), lon, lat);
            }
        }
    }

    // Two triangles per cell, counterclockwise seen from outside; a cell takes
    // the east copies of a fault line on its west edge.
    g.numEl = 2 * (cols - 1) * (rows - 1);
    g.elementNodes.assign(1, {0, 0, 0});
    g.elementNodes.reserve(static_cast<std::size_t>(g.numEl) + 1);
    for (int j = 1; j < rows; ++j)
        for (int i = 1; i < cols; ++i) {
            const int sw = east(i, j), nw = east(i, j + 1), se = west(i + 1, j), ne = west(i + 1, j + 1);
            g.elementNodes.push_back({sw, se, ne});
            g.elementNodes.push_back({sw, ne, nw});
        }

    g.nFl = m * (rows - 1);
    g.faultNodes.assign(1, {0, 0, 0, 0});
    g.faultDips.assign(1, {0, 0});
    g.faultOffset.assign(1, 0.0);
    // A dip as held: negative dips become 180 + dip, in radians.
    double held = toTenthDegree(o.dip);
    if (held < 0) held += 180;
    held *= degToRad;
    const double offset = toThreeDigits(o.offset);
    for (int i = 1; i <= cols; ++i) {
        if (!faultAt[i]) continue;
        for (int j = 1; j < rows; ++j) {
            g.faultNodes.push_back({west(i, j + 1), west(i, j), east(i, j), east(i, j + 1)});
            g.faultDips.push_back({held, held});
            g.faultOffset.push_back(offset);
        }
    }
    finish(out, o.numbering, o.values, m > 0 ? "Regional patch cut by fault lines" : "Regional patch");
    return out;
}

PatchOptions nearCapacityPatch() {
    PatchOptions o;
    o.columns = 1857;
    o.rows = 7;
    o.faultLines = 1000;
    const double spacing = 340.0 / (o.columns - 1);
    o.lonMin = -170;
    o.lonMax = 170;
    o.latMin = -3 * spacing;
    o.latMax = 3 * spacing;
    o.values.title = "Faulted strip near the capacities";
    return o;
}

} // namespace lf::tools
