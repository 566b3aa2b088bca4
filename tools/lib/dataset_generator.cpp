#include "lib/dataset_generator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/quoted_text.h"
#include "sys/worker_pool.h"

namespace lf::tools {
namespace {

constexpr double degToRad = 0.0174532925199433;
constexpr double earthRadiusKm = 6371.0;

struct Vec {
    double x, y, z;
};

Vec unitAt(double lonDeg, double latDeg) {
    const double lo = lonDeg * degToRad, la = latDeg * degToRad;
    return {std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
}

// The features of the synthetic planet. Every field is built from dot
// products p.v of the point's unit vector with fixed unit vectors v, so that
// a grid can precompute, per column, cos(lon) vx + sin(lon) vy and, per row,
// cos(lat) and sin(lat): p.v = cos(lat) (cos(lon) vx + sin(lon) vy) + sin(lat) vz.
//
// Continents: von Mises-Fisher bumps w exp(kappa (p.c - 1)) around centres c,
// plus long waves that make the coasts irregular; land where the sum exceeds
// a threshold. Mountain belts: bands exp(-(p.n)^2 / width^2) along great
// circles of pole n, limited to a stretch by a bump around a centre. Ridges:
// great circles of pole n; seafloor age grows with the distance from the
// nearest ridge, taken as R |p.n| (the sine of the angular distance), over the
// half-spreading rate.
struct Continent { double lon, lat, kappa, weight; };
struct Belt { double poleLon, poleLat, widthDeg, centreLon, centreLat, kappa, height; };
struct Ridge { double poleLon, poleLat, rateKmPerMyr; };
struct Wave { double lon, lat, frequency, phase, amplitude; };

constexpr std::array<Continent, 8> continents{{
    {20, 5, 11, 1.0},     // a large equatorial continent
    {90, 45, 9, 1.0},     // a wide northern continent
    {15, 50, 18, 0.8},
    {-100, 45, 11, 1.0},
    {-60, -15, 13, 1.0},
    {134, -25, 18, 1.0},
    {0, -88, 16, 1.05},   // a polar continent
    {-42, 72, 22, 0.7},
}};
constexpr std::array<Belt, 4> belts{{
    {265, 58, 3.0, 85, 32, 40, 4500},     // a high plateau belt running east-west
    {20, 0, 2.0, -70, -20, 12, 3500},     // a long coastal range running north-south
    {-22, 10, 4.0, -112, 45, 20, 2200},
    {190, 44, 1.5, 10, 46, 200, 2500},
}};
constexpr std::array<Ridge, 3> ridges{{
    {60, 0, 15},       // a slow ridge down the middle of one ocean
    {-20, 0, 40},      // a fast ridge in the largest ocean
    {160, -55, 25},
}};
constexpr std::array<Wave, 4> waves{{
    {30, 20, 7, 0.3, 0.12},
    {-80, -40, 11, 1.1, 0.08},
    {150, 60, 17, 2.0, 0.05},
    {-150, 5, 23, 0.7, 0.03},
}};
constexpr double landThreshold = 0.5;
const double ridgeEndSin = std::sin(62.0 * degToRad);

// All the unit vectors the fields use, in one list: continents, belt poles,
// belt centres, ridge poles, wave directions.
constexpr std::size_t nC = continents.size(), nB = belts.size(), nR = ridges.size(), nW = waves.size();
constexpr std::size_t iC = 0, iBP = iC + nC, iBC = iBP + nB, iR = iBC + nB, iW = iR + nR, nVec = iW + nW;

const std::array<Vec, nVec>& vectors() {
    static const std::array<Vec, nVec> v = [] {
        std::array<Vec, nVec> a{};
        for (std::size_t i = 0; i < nC; ++i) a[iC + i] = unitAt(continents[i].lon, continents[i].lat);
        for (std::size_t i = 0; i < nB; ++i) a[iBP + i] = unitAt(belts[i].poleLon, belts[i].poleLat);
        for (std::size_t i = 0; i < nB; ++i) a[iBC + i] = unitAt(belts[i].centreLon, belts[i].centreLat);
        for (std::size_t i = 0; i < nR; ++i) a[iR + i] = unitAt(ridges[i].poleLon, ridges[i].poleLat);
        for (std::size_t i = 0; i < nW; ++i) a[iW + i] = unitAt(waves[i].lon, waves[i].lat);
        return a;
    }();
    return v;
}

// Per column: cos(lon) vx + sin(lon) vy for every vector.
struct ColumnTerms {
    std::array<double, nVec> h;
};
ColumnTerms columnTerms(double lonDeg) {
    ColumnTerms t{};
    const double lo = lonDeg * degToRad, c = std::cos(lo), s = std::sin(lo);
    const auto& v = vectors();
    for (std::size_t i = 0; i < nVec; ++i) t.h[i] = c * v[i].x + s * v[i].y;
    return t;
}

struct RowTerms {
    double cosLat, sinLat;
};
RowTerms rowTerms(double latDeg) {
    const double la = latDeg * degToRad;
    return {std::cos(la), std::sin(la)};
}

// A smooth periodic wave of period 2 pi and amplitude 1, much cheaper than
// sin, which it resembles: after reduction to u = x/pi in [-1, 1], the odd
// polynomial k u (1 - u^2)(1 + 0.28 u^2), k scaled for a peak of 1.
double wave(double x) {
    constexpr double pi = 3.14159265358979323846, twoPi = 2 * pi;
    x -= twoPi * std::nearbyint(x / twoPi);
    const double u = x / pi;          // -1..1
    const double u2 = u * u;
    return 2.3644 * u * (1 - u2) * (1 + 0.28 * u2);
}

// A bump exp(a) of the von Mises-Fisher kind, taken as 0 where it is below
// 1e-9 (the fields cannot tell).
double bump(double a) { return a > -20.7 ? std::exp(a) : 0.0; }

double smoothstep(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The surface description shared by all datasets at one point.
struct Surface {
    double land;       // > 0 on land; the continental "depth" of the point
    double craton;     // 0..1, old and cold continental interiors
    double mountain;   // m of topography from the mountain belts
    double age;        // Ma, seafloor age (meaningful where land <= 0)
    double wiggle;     // -1..1, short-wave variation
};

Surface surfaceAt(const RowTerms& r, const ColumnTerms& c) {
    const auto& v = vectors();
    auto dot = [&](std::size_t i) { return r.cosLat * c.h[i] + r.sinLat * v[i].z; };
    Surface s{};
    double sum = 0;
    for (std::size_t i = 0; i < nC; ++i)
        sum += continents[i].weight * bump(continents[i].kappa * (dot(iC + i) - 1.0));
    double coast = 0;
    for (std::size_t i = 0; i < nW; ++i)
        coast += waves[i].amplitude * wave(waves[i].frequency * dot(iW + i) + waves[i].phase);
    s.wiggle = wave(31.0 * dot(iW) + 5.0 * dot(iW + 1)) * wave(19.0 * dot(iW + 2) + 1.5707963267948966);
    s.land = sum + coast - landThreshold;
    s.craton = smoothstep(0.15, 0.5, sum - landThreshold);
    if (s.land > -0.1) {
        double m = 0;
        for (std::size_t i = 0; i < nB; ++i) {
            const double across = dot(iBP + i) / (belts[i].widthDeg * degToRad);
            const double gate = belts[i].kappa * (dot(iBC + i) - 1.0);
            if (gate > -30.0) m += belts[i].height * std::exp(gate - across * across);
        }
        s.mountain = m * smoothstep(-0.1, 0.1, s.land);
    }
    // Ridges stop short of the poles: beyond ridgeEndLat the distance to the
    // ridge's end adds on.
    const double beyond = std::max(0.0, std::fabs(r.sinLat) - ridgeEndSin);
    double age = 1e9;
    for (std::size_t i = 0; i < nR; ++i) {
        const double across = std::fabs(dot(iR + i));
        age = std::min(age, earthRadiusKm * std::sqrt(across * across + beyond * beyond) / ridges[i].rateKmPerMyr);
    }
    s.age = std::min(age, 180.0);
    return s;
}

double valueOf(DatasetKind kind, const Surface& s) {
    const bool land = s.land > 0;
    const double shelf = smoothstep(0.0, 0.06, -s.land);   // 0 at the coast, 1 in the deep ocean
    const double interior = 1.0 - std::exp(-std::max(s.land, 0.0) / 0.25);
    switch (kind) {
    case DatasetKind::Elevation: {
        if (land) return std::max(2.0, 20.0 + 700.0 * interior + s.mountain + 150.0 * s.wiggle * interior);
        // Ocean floor deepens with the square root of its age, from ridges at
        // about 2600 m; the shelf near the coasts is shallow.
        const double abyss = -std::min(6200.0, 2600.0 + 345.0 * std::sqrt(s.age)) + 120.0 * s.wiggle;
        return -120.0 * (1.0 - shelf) + abyss * shelf;
    }
    case DatasetKind::HeatFlow: {
        if (land) return 0.062 - 0.022 * s.craton + 0.025 * (s.mountain / 4500.0) + 0.006 * s.wiggle;
        return std::clamp(0.49 / std::sqrt(std::max(s.age, 1.0)), 0.048, 0.35) + 0.003 * s.wiggle;
    }
    case DatasetKind::SeafloorAge:
        return land ? unknownAge : s.age;
    case DatasetKind::CrustalThickness: {
        const double ocean = 7000.0 + 500.0 * s.wiggle;
        if (!land) return ocean + (28000.0 - ocean) * (1.0 - shelf);
        return 30000.0 + 12000.0 * interior + 6000.0 * s.craton + 30000.0 * (s.mountain / 4500.0) +
               1500.0 * s.wiggle;
    }
    case DatasetKind::MantleTravelTime: {
        // Positive anomalies are slow (hot, thin lithosphere: 1.6 s or more
        // means none), negative ones fast (cold, thick): cratons about -2.4 s
        // (some 220 km of mantle lithosphere under 50 km of crust, so that no
        // column reaches 300 km), young mountain belts and young seafloor
        // positive.
        if (land)
            return std::clamp(0.8 - 3.2 * s.craton + 1.2 * (s.mountain / 4500.0) + 0.15 * s.wiggle, -2.5, 4.0);
        return std::clamp(-1.0 + 5.0 * std::exp(-s.age / 30.0) + 0.2 * s.wiggle, -3.0, 4.0);
    }
    case DatasetKind::MantleBoundaryDepth: {
        // Below 290 km everywhere, so that no column reaches 300 km.
        double km = land ? 100.0 + 185.0 * s.craton - 40.0 * (s.mountain / 4500.0)
                         : 40.0 + 7.5 * std::sqrt(s.age);
        km += 5.0 * s.wiggle;
        return 1000.0 * std::clamp(km, 40.0, 290.0);
    }
    }
    return 0;
}

long countOf(double first, double d, double last) {
    if (d == 0 || !std::isfinite(d)) return 0;
    const double q = (last - first) / d + 1.5;
    return q >= 1 ? static_cast<long>(q) : 0;
}

void appendNumber(std::string& out, double v) {
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, v);   // shortest text that reads back the same
    out.append(b, r.ptr);
}

std::string headerOf(const DatasetRequest& r) {
    std::string h;
    appendNumber(h, r.lonMin), h += ' ', appendNumber(h, r.dLon), h += ' ', appendNumber(h, r.lonMax), h += '\n';
    appendNumber(h, r.latMin), h += ' ', appendNumber(h, r.dLat), h += ' ', appendNumber(h, r.latMax), h += '\n';
    return h;
}

// Formats rows [i0, i1) (0-based) into out.
void formatRows(const DatasetRequest& r, const std::vector<ColumnTerms>& cols, long nLon, long nLat, long i0,
                long i1, std::string& out) {
    const int dec = datasetDecimals(r.kind);
    const long perLine = std::max(1, r.valuesPerLine);
    // At most 24 characters a value with its separator, plus a line end a row.
    out.resize(static_cast<std::size_t>((i1 - i0) * (nLon * 24 + 1)));
    char* w = out.data();
    for (long i = i0; i < i1; ++i) {
        const RowTerms rt = rowTerms(r.latMax - static_cast<double>(i) * r.dLat);
        // Position in its line of the row's first value: rows either start
        // lines or run on from the row before.
        long inLine = r.rowsStartLines ? 0 : (i * nLon) % perLine;
        for (long j = 0; j < nLon; ++j) {
            const double v = valueOf(r.kind, surfaceAt(rt, cols[static_cast<std::size_t>(j)]));
            if (inLine > 0) *w++ = ' ';
            w = dec == 0 ? std::to_chars(w, w + 23, std::llround(v)).ptr
                         : std::to_chars(w, w + 23, v, std::chars_format::fixed, dec).ptr;
            if (++inLine == perLine) {
                *w++ = '\n';
                inLine = 0;
            }
        }
        if (inLine != 0 && (r.rowsStartLines || i + 1 == nLat)) *w++ = '\n';
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
}

// Calls emit(text) for the whole file in order, formatting large grids on
// several threads, a batch of rows at a time, so that memory stays bounded.
template <class Emit>
void produce(const DatasetRequest& r, Emit emit) {
    emit(headerOf(r));
    const long nLon = datasetColumns(r), nLat = datasetRows(r);
    if (nLon == 0 || nLat == 0) return;
    std::vector<ColumnTerms> cols(static_cast<std::size_t>(nLon));
    for (long j = 0; j < nLon; ++j) cols[static_cast<std::size_t>(j)] = columnTerms(r.lonMin + static_cast<double>(j) * r.dLon);

    const long values = nLon * nLat;
    const long threads = values < 200000 ? 1 : static_cast<long>(std::min<std::size_t>(sys::usableProcessors(), 16));
    const long rowsPerTask = std::max(1L, 2000000 / std::max(1L, nLon));   // about 2 million values a task
    std::vector<std::string> parts(static_cast<std::size_t>(threads));
    for (long start = 0; start < nLat; start += rowsPerTask * threads) {
        // The tasks taken in turn by as many threads as the system gives.
        std::atomic<long> next{0};
        sys::runOnThreads(static_cast<std::size_t>(threads), [&](std::size_t) {
            for (long t; (t = next.fetch_add(1)) < threads;) {
                const long i0 = std::min(nLat, start + t * rowsPerTask), i1 = std::min(nLat, i0 + rowsPerTask);
                formatRows(r, cols, nLon, nLat, i0, i1, parts[static_cast<std::size_t>(t)]);
            }
        });
        for (auto& part : parts) emit(part);
    }
}

} // namespace

double datasetValue(DatasetKind kind, double lonDeg, double latDeg) {
    return valueOf(kind, surfaceAt(rowTerms(latDeg), columnTerms(lonDeg)));
}

long datasetColumns(const DatasetRequest& r) { return countOf(r.lonMin, r.dLon, r.lonMax); }
long datasetRows(const DatasetRequest& r) { return countOf(r.latMin, r.dLat, r.latMax); }

std::string datasetText(const DatasetRequest& r) {
    std::string all;
    produce(r, [&](const std::string& s) { all += s; });
    return all;
}

void writeDataset(const std::string& path, const DatasetRequest& r) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot create " + quote(path) + ": " + std::strerror(errno));
    bool ok = true;
    produce(r, [&](const std::string& s) {
        if (ok && std::fwrite(s.data(), 1, s.size(), f) != s.size()) ok = false;
    });
    if (std::fclose(f) != 0) ok = false;
    if (!ok) throw std::runtime_error("cannot write " + quote(path));
}

const char* datasetFileName(DatasetKind kind) {
    switch (kind) {
    case DatasetKind::Elevation: return "elevation.grd";
    case DatasetKind::HeatFlow: return "heatflow.grd";
    case DatasetKind::SeafloorAge: return "age.grd";
    case DatasetKind::CrustalThickness: return "crust.grd";
    case DatasetKind::MantleTravelTime:
    case DatasetKind::MantleBoundaryDepth: return "mantle.grd";
    }
    return "dataset.grd";
}

DatasetSetFiles writeDatasetSetWith(const std::string& dir, const DatasetRequest& lattice, bool mantleDepths,
                                    const DatasetWriter& write) {
    std::filesystem::create_directories(dir);
    auto one = [&](DatasetKind kind) {
        DatasetRequest r = lattice;
        r.kind = kind;
        const std::string path = (std::filesystem::path(dir) / datasetFileName(kind)).string();
        write(path, r);
        return path;
    };
    DatasetSetFiles f;
    f.elevation = one(DatasetKind::Elevation);
    f.heatFlow = one(DatasetKind::HeatFlow);
    f.seafloorAge = one(DatasetKind::SeafloorAge);
    f.crustalThickness = one(DatasetKind::CrustalThickness);
    f.mantle = one(mantleDepths ? DatasetKind::MantleBoundaryDepth : DatasetKind::MantleTravelTime);
    return f;
}

DatasetSetFiles writeDatasetSet(const std::string& dir, double lonMin, double lonMax, double latMin,
                                double latMax, double spacing, bool mantleDepths) {
    DatasetRequest lattice;
    lattice.lonMin = lonMin, lattice.dLon = spacing, lattice.lonMax = lonMax;
    lattice.latMin = latMin, lattice.dLat = spacing, lattice.latMax = latMax;
    return writeDatasetSetWith(dir, lattice, mantleDepths, writeDataset);
}

bool datasetKindNamed(const std::string& s, DatasetKind& k) {
    if (s == "elevation") k = DatasetKind::Elevation;
    else if (s == "heat-flow") k = DatasetKind::HeatFlow;
    else if (s == "age") k = DatasetKind::SeafloorAge;
    else if (s == "crust") k = DatasetKind::CrustalThickness;
    else if (s == "travel-time") k = DatasetKind::MantleTravelTime;
    else if (s == "depth") k = DatasetKind::MantleBoundaryDepth;
    else return false;
    return true;
}

int datasetDecimals(DatasetKind kind) {
    switch (kind) {
    case DatasetKind::HeatFlow: return 4;
    case DatasetKind::SeafloorAge: return 1;
    case DatasetKind::MantleTravelTime: return 2;
    default: return 0;
    }
}

} // namespace lf::tools
