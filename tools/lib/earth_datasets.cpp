#include "lib/earth_datasets.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <limits>
#include <queue>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "column/age_tables.h"
#include "common/quoted_text.h"
#include "map/gmt_environment.h"
#include "sys/child_process.h"
#include "sys/read_file.h"
#include "sys/temp_folder.h"
#include "sys/worker_pool.h"

namespace lf::tools {
namespace {

namespace fs = std::filesystem;

constexpr double degToRad = 0.0174532925199433;
constexpr double earthRadiusKm = 6371.0;

// How the program reads a travel-time anomaly v: (noLithosphereDelay - v) /
// delayPerMetre metres of mantle lithosphere.
constexpr double noLithosphereDelay = 1.636;
constexpr double delayPerMetre = 1.7576470588235293E-5;

// ---------------------------------------------------------------- geometry

struct Vec {
    double x, y, z;
};

Vec unitAt(double lonDeg, double latDeg) {
    const double lo = lonDeg * degToRad, la = latDeg * degToRad;
    return {std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
}
double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(const Vec& a, const Vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double norm(const Vec& a) { return std::sqrt(dot(a, a)); }
Vec scaled(const Vec& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
Vec normalized(const Vec& a) {
    const double n = norm(a);
    return n > 0 ? scaled(a, 1 / n) : Vec{0, 0, 1};
}
// The angle between two unit vectors, radians (exact for small and large angles).
double angle(const Vec& a, const Vec& b) { return std::atan2(norm(cross(a, b)), dot(a, b)); }

double smoothstep(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// A line on the sphere through a few points, each with a value (a spreading
// rate) that varies linearly along the line.
struct LinePoint {
    double lon, lat, value;
};
struct Line {
    std::vector<Vec> at;
    std::vector<double> value;
    std::vector<Vec> pole;        // unit normal of each segment's great circle
    std::vector<double> length;   // radians
};

Line lineThrough(std::initializer_list<LinePoint> points) {
    Line l;
    for (const LinePoint& p : points) {
        l.at.push_back(unitAt(p.lon, p.lat));
        l.value.push_back(p.value);
    }
    for (std::size_t i = 0; i + 1 < l.at.size(); ++i) {
        l.pole.push_back(normalized(cross(l.at[i], l.at[i + 1])));
        l.length.push_back(angle(l.at[i], l.at[i + 1]));
    }
    return l;
}

// The angular distance (radians) from p to the line, and the least of
// distance over value along the line (for a ridge, the time the seafloor took
// to spread from it; continuous where the nearest point jumps from one stretch
// of the line to another).
struct FromLine {
    double distance, time;
};
FromLine fromLine(const Line& l, const Vec& p) {
    const double first = angle(p, l.at[0]);
    FromLine best{first, first / l.value[0]};
    for (std::size_t i = 0; i < l.pole.size(); ++i) {
        const Vec& a = l.at[i];
        const Vec& b = l.at[i + 1];
        const double end = angle(p, b);
        best.distance = std::min(best.distance, end);
        best.time = std::min(best.time, end / l.value[i + 1]);
        // The foot of p on the segment's great circle, when it lies between the ends.
        const double h = dot(p, l.pole[i]);
        const Vec foot = normalized({p.x - h * l.pole[i].x, p.y - h * l.pole[i].y, p.z - h * l.pole[i].z});
        if (dot(cross(a, foot), l.pole[i]) < 0 || dot(cross(foot, b), l.pole[i]) < 0) continue;
        const double across = std::asin(std::min(1.0, std::fabs(h)));
        const double t = l.length[i] > 0 ? angle(a, foot) / l.length[i] : 0;
        best.distance = std::min(best.distance, across);
        best.time = std::min(best.time, across / (l.value[i] + t * (l.value[i + 1] - l.value[i])));
    }
    return best;
}

// ---------------------------------------------------------------- the invented Earth

// Spreading ridges, with half-spreading rates in km/Myr, placed in the open
// oceans near the real ones.
const std::vector<Line>& ridges() {
    static const std::vector<Line> r = {
        // From the Arctic down the middle of the Atlantic to the south of Africa.
        lineThrough({{125, 79.5, 6},  {60, 86.5, 6},  {-2, 83, 7},    {3, 79, 7},      {8, 76, 8},
                     {5, 73.5, 8},    {-8, 71, 9},    {-17, 67, 10},  {-18, 65, 10},   {-24, 63, 11},
                     {-30, 58, 12},   {-35, 53, 13},  {-31, 50, 14},  {-28, 45, 15},   {-29, 40, 16},
                     {-37, 33, 17},   {-42, 27, 18},  {-45, 22, 18},  {-46, 15, 19},   {-44, 10, 19},
                     {-36, 5, 20},    {-28, 1, 20},   {-16, -1, 21},  {-13, -5, 21},   {-14, -15, 22},
                     {-13, -25, 22},  {-14, -33, 21}, {-17, -43, 19}, {-12, -50, 16},  {-2, -54.5, 12}}),
        // Down the east of the Pacific and west to south of New Zealand.
        lineThrough({{-108.5, 23, 40}, {-109, 17, 45},  {-104, 10, 55},  {-102, 3, 65},   {-104, -5, 70},
                     {-111, -15, 75},  {-113, -25, 75}, {-111, -35, 62}, {-114, -45, 48}, {-118, -55, 40},
                     {-130, -60, 38},  {-150, -64, 35}, {-175, -64, 32}, {170, -62, 30},  {160, -61, 28}}),
        // Off the north-west coast of North America.
        lineThrough({{-131, 51, 25}, {-129, 46, 28}, {-127.5, 41.5, 28}}),
        // Up the middle of the Indian Ocean into the Arabian Sea.
        lineThrough({{58, 13, 14}, {62, 7, 16}, {67, 0, 18}, {68, -8, 20}, {66, -18, 22}, {70, -25.5, 22}}),
        // From the middle of the Indian Ocean south-west to the south of Africa.
        lineThrough({{70, -25.5, 10}, {60, -31, 10}, {50, -37, 10}, {40, -42, 10}, {30, -45, 10},
                     {15, -52, 10}, {-2, -54.5, 10}}),
        // From the middle of the Indian Ocean south-east between Australia and Antarctica.
        lineThrough({{70, -25.5, 25}, {78, -33, 30}, {88, -42, 33}, {100, -47, 35}, {115, -50, 36},
                     {130, -50, 36}, {145, -55, 32}, {160, -61, 28}}),
    };
    return r;
}
constexpr double oldestAge = 180.0;   // Ma

// Mountain belts and plateaus: a ridge of height m (Gaussian across the line,
// of the given width), with a crustal root, slower (positive) travel-time
// anomalies and more heat-flow where they are young and hot. Ice plateaus
// have little root and leave the mantle as it is.
struct Highland {
    Line line;
    double sigmaDeg, height, root, slow, heat;
};
// Beyond four widths of its line a highland adds nothing: the cosine of the
// angle from its first point within which it may.
double reachOf(const Highland& h) {
    double r = 0;
    for (const Vec& v : h.line.at) r = std::max(r, angle(h.line.at[0], v));
    return std::cos(std::min(3.14159265358979, r + 4.0 * h.sigmaDeg * degToRad));
}
const std::vector<Highland>& highlands() {
    static const std::vector<Highland> h = {
        {lineThrough({{76, 35.5, 1}, {84, 33, 1}, {92, 32.5, 1}, {99, 33, 1}}), 3.2, 4200, 30000, 1.1, 0.018},
        {lineThrough({{72, 41, 1}, {80, 42, 1}, {88, 44, 1}, {97, 46, 1}, {105, 47, 1}}), 2.2, 2000, 12000, 0.8, 0.010},
        {lineThrough({{30, 39, 1}, {40, 39.5, 1}, {48, 34, 1}, {55, 31, 1}, {62, 32, 1}, {70, 34, 1}}), 2.5, 1600,
         10000, 0.8, 0.012},
        {lineThrough({{5, 44.5, 1}, {8, 46, 1}, {13, 47, 1}}), 1.0, 1800, 12000, 0.5, 0.008},
        {lineThrough({{40, 43, 1}, {48, 41.5, 1}}), 1.0, 1800, 12000, 0.5, 0.008},
        {lineThrough({{39, 11, 1}, {37, 3, 1}, {35, -3, 1}, {34, -10, 1}}), 4.0, 1300, 4000, 0.9, 0.015},
        {lineThrough({{24, -28, 1}, {30, -23, 1}}), 5.0, 1000, 4000, 0.0, 0.0},
        {lineThrough({{-72, 10, 1}, {-76, 5, 1}, {-78, -1, 1}, {-76, -10, 1}, {-70, -16, 1}, {-67, -22, 1},
                      {-68, -28, 1}, {-70, -33, 1}, {-71, -40, 1}, {-72, -47, 1}, {-73, -52, 1}}),
         2.0, 3800, 25000, 1.0, 0.020},
        {lineThrough({{-150, 62, 1}, {-135, 60, 1}, {-125, 53, 1}, {-117, 46, 1}, {-110, 40, 1}, {-108, 34, 1},
                      {-104, 25, 1}, {-100, 19, 1}}),
         4.0, 1800, 10000, 1.1, 0.022},
        {lineThrough({{-85, 33, 1}, {-79, 37, 1}, {-72, 43, 1}, {-66, 47, 1}}), 2.0, 700, 4000, 0.0, 0.0},
        {lineThrough({{6, 59, 1}, {12, 63, 1}, {18, 68, 1}, {24, 70, 1}}), 1.8, 1000, 5000, 0.0, 0.0},
        {lineThrough({{59, 51, 1}, {60, 60, 1}, {63, 67, 1}}), 1.5, 700, 6000, 0.0, 0.0},
        {lineThrough({{147, -38, 1}, {151, -30, 1}, {146, -18, 1}}), 2.0, 800, 4000, 0.3, 0.008},
        {lineThrough({{-45, -18, 1}}), 6.0, 600, 3000, 0.0, 0.0},
        {lineThrough({{43, 22, 1}}), 4.0, 900, 3000, 0.2, 0.004},
        // Ice plateaus.
        {lineThrough({{-40, 63, 1}, {-40, 80, 1}}), 5.0, 2200, 8000, 0.0, 0.0},
        {lineThrough({{0, -78, 1}, {60, -80, 1}, {120, -77, 1}, {150, -80, 1}}), 10.0, 2000, 10000, 0.0, 0.0},
        {lineThrough({{-110, -80, 1}}), 6.0, 1400, 5000, 0.0, 0.0},
    };
    return h;
}

// Cratons, the old cold interiors: centre and radius (degrees).
struct Craton {
    double lon, lat, radiusDeg;
};
constexpr std::array<Craton, 16> cratons{{
    {-95, 58, 14}, {-42, 72, 8},  {35, 58, 12},  {105, 63, 11}, {-6, 16, 9},   {22, -2, 9},
    {25, -26, 7},  {-58, -4, 11}, {-43, -14, 5}, {121, -25, 9}, {133, -18, 6}, {78, 17, 7},
    {115, 38, 5},  {75, -78, 18}, {45, 22, 6},   {135, -30, 5},
}};

// A smooth variation of -1..1 over some 1000 km, so that the fields are not too even.
double wiggle(const Vec& p) {
    const double a = std::sin(7.0 * (0.48 * p.x + 0.62 * p.y + 0.62 * p.z) + 0.3);
    const double b = std::sin(9.0 * (-0.71 * p.x + 0.50 * p.y + 0.49 * p.z) + 1.1);
    const double c = std::sin(13.0 * (0.20 * p.x - 0.36 * p.y + 0.91 * p.z) + 2.0);
    return (a * b + 0.5 * c) / 1.5;
}

// Depth of the ocean floor below sea level (m) at an age (Ma): 2500 m at the
// ridges, deepening with the square root of the age and then levelling out
// near 5450 m (value and slope continuous at 20 Ma).
double seafloorDepth(double age) {
    if (age < 20) return 2500.0 + 350.0 * std::sqrt(std::max(age, 0.0));
    return 5450.0 - 1385.6 * std::exp(-(age - 20.0) / 35.43);
}

double roundTo(double v, int decimals) {
    const double f = std::pow(10.0, decimals);
    return std::nearbyint(v * f) / f;
}

// The values of the six kinds at one node, as written.
struct Column {
    double elevation, heatFlow, age, crust, travelTime, boundaryDepth;
};

Column columnAt(const EarthSurface& s, long row, long col) {
    const std::size_t k = static_cast<std::size_t>(row * s.nLon + col);
    const double lon = s.lonMin + static_cast<double>(col) * s.dLon;
    const double lat = s.latMax - static_cast<double>(row) * s.dLat;
    const Vec p = unitAt(lon, lat);
    const double w = wiggle(p);
    const double d = s.coastKm[k];
    const double f = s.continentality[k];
    Column c{};
    if (s.land[k] != 0) {
        const double interior = 1.0 - std::exp(-std::max(d, 0.0) / 350.0);
        const double inland = smoothstep(0.0, 120.0, d);   // highlands rise from the coast
        double height = 0, root = 0, slow = 0, heat = 0;
        static const std::vector<double> reach = [] {
            std::vector<double> r;
            for (const Highland& h : highlands()) r.push_back(reachOf(h));
            return r;
        }();
        for (std::size_t n = 0; n < highlands().size(); ++n) {
            const Highland& h = highlands()[n];
            if (dot(p, h.line.at[0]) < reach[n]) continue;
            const double x = fromLine(h.line, p).distance / (h.sigmaDeg * degToRad);
            if (x > 4.0) continue;
            const double g = inland * std::exp(-0.5 * x * x);
            height += g * h.height, root += g * h.root, slow += g * h.slow, heat += g * h.heat;
        }
        double notCraton = 1;
        for (const Craton& cr : cratons) {
            const double x = angle(p, unitAt(cr.lon, cr.lat)) / (cr.radiusDeg * degToRad);
            if (x < 3.0) notCraton *= 1.0 - std::exp(-x * x);   // beyond 3 radii a craton adds nothing
        }
        const double craton = (1.0 - notCraton) * interior;
        c.elevation = roundTo(std::max(5.0, 40.0 + 560.0 * interior + 120.0 * w * interior + height), 0);
        c.age = unknownAge;
        c.crust = roundTo(30000.0 + 8000.0 * interior + 5000.0 * craton + root + 1500.0 * std::max(w, 0.0) * interior, 0);
        c.heatFlow = roundTo(0.064 - 0.024 * craton + heat + 0.004 * w, 4);
        c.travelTime = roundTo(0.3 - 0.3 * interior - 2.3 * craton + slow + 0.1 * w, 2);
        const double mantle = (noLithosphereDelay - c.travelTime) / delayPerMetre;
        c.boundaryDepth = roundTo(mantle + c.crust - c.elevation, 0);
        return c;
    }
    // At sea: the age from the nearest ridge; the margins shallow with thick
    // crust, the more so in seas mostly closed by land.
    double age = oldestAge;
    for (const Line& r : ridges()) age = std::min(age, fromLine(r, p).time * earthRadiusKm);
    c.age = roundTo(age, 1);
    const double shelfWidth = 60.0 + 200.0 * smoothstep(0.03, 0.25, f);   // km
    const double margin = smoothstep(0.0, shelfWidth, -d);
    const double closed = smoothstep(0.45, 0.75, f);
    const double open = margin * (1.0 - closed);   // 0 at the coast and in closed seas, 1 in the open ocean
    c.elevation = roundTo(-(120.0 + (seafloorDepth(c.age) - 120.0) * open) + 80.0 * w * open, 0);
    c.crust = roundTo(7000.0 + 400.0 * w + (28000.0 - 7000.0 - 400.0 * w) * (1.0 - open), 0);
    c.heatFlow = roundTo(ageHeatFlow(c.age), 4);
    const double mantle = std::max(0.0, 1000.0 * ageThickness(c.age) - c.crust);
    c.travelTime = roundTo(noLithosphereDelay - delayPerMetre * mantle, 2);
    c.boundaryDepth = roundTo(mantle + c.crust - c.elevation, 0);
    return c;
}

// ---------------------------------------------------------------- gmt

std::string numberText(double v) {
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

// Runs gmt with the arguments in the folder, with its session and user
// folders there too, the keyboard empty, standard output to the file out (in
// the folder) and standard error to out.err. Throws with gmt's message when it
// cannot be started or fails.
void runGmt(const fs::path& folder, const std::vector<std::string>& args, const std::string& out) {
    sys::ChildRun run;
    run.environment = map::gmtEnvironment(folder.string());
    run.program = "gmt";
    run.args = {"gmt"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.workDir = folder.string();
    run.stdinFile = "/dev/null";
    run.stdoutFile = (folder / out).string();
    run.stderrFile = (folder / (out + ".err")).string();
    const sys::ChildEnd end = sys::runChild(run);
    std::string command = "gmt";
    for (const std::string& a : args) command += " " + a;
    if (end.how == sys::ChildEnd::How::NotStarted)
        throw std::runtime_error("cannot run " + command + ": " + std::strerror(end.error) +
                                 " (the Earth-like datasets need the Debian packages gmt and gmt-gshhg-low)");
    if (!end.succeeded()) {
        std::string err = sys::readWholeFileOrEmpty(run.stderrFile);
        while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
        throw std::runtime_error(command + " failed" + (err.empty() ? std::string() : ": " + err));
    }
}

// The values of a text file of numbers, one to a line; throws unless there are n.
std::vector<double> numbersOf(const fs::path& file, std::size_t n, const std::string& what) {
    std::ifstream in(file);
    std::vector<double> v;
    v.reserve(n);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        double x = 0;
        const char* b = line.data();
        const auto r = std::from_chars(b, b + line.size(), x);
        if (r.ec != std::errc() || !std::isfinite(x))
            throw std::runtime_error("gmt gave an unreadable value for the " + what + ": " + line);
        v.push_back(x);
    }
    if (v.size() != n)
        throw std::runtime_error("gmt gave " + std::to_string(v.size()) + " values for the " + what + ", not " +
                                 std::to_string(n));
    return v;
}

// Signed distance (km) from every node to the nearest coast, taken as the
// midpoints between neighbouring nodes of which one is land and the other
// sea. Each node inherits the nearest coast point of its neighbours, in order
// of distance (a Dijkstra sweep over the lattice that carries the coast point
// along, so that the distances are great-circle distances, not path lengths).
std::vector<double> coastDistances(const EarthSurface& s) {
    const long nLon = s.nLon, nLat = s.nLat;
    const std::size_t n = static_cast<std::size_t>(nLon * nLat);
    std::vector<Vec> p(n);
    for (long i = 0; i < nLat; ++i)
        for (long j = 0; j < nLon; ++j)
            p[static_cast<std::size_t>(i * nLon + j)] =
                unitAt(s.lonMin + static_cast<double>(j) * s.dLon, s.latMax - static_cast<double>(i) * s.dLat);
    const double span = static_cast<double>(nLon - 1) * s.dLon;
    const bool wraps = std::fabs(span - 360.0) < 1e-6 || std::fabs(span + s.dLon - 360.0) < 1e-6;
    const auto eachNeighbour = [&](long i, long j, auto&& f) {
        for (long di = -1; di <= 1; ++di)
            for (long dj = -1; dj <= 1; ++dj) {
                if (di == 0 && dj == 0) continue;
                const long ii = i + di;
                long jj = j + dj;
                if (ii < 0 || ii >= nLat) continue;
                if (jj < 0 || jj >= nLon) {
                    if (!wraps) continue;
                    jj = (jj + nLon) % nLon;
                }
                f(static_cast<std::size_t>(ii * nLon + jj), di != 0 && dj != 0);
            }
    };
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> best(n, inf);
    std::vector<Vec> source(n, Vec{0, 0, 0});
    using Item = std::pair<double, std::size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    for (long i = 0; i < nLat; ++i)
        for (long j = 0; j < nLon; ++j) {
            const std::size_t k = static_cast<std::size_t>(i * nLon + j);
            eachNeighbour(i, j, [&](std::size_t m, bool diagonal) {
                if (diagonal || s.land[m] == s.land[k]) return;
                const Vec mid = normalized({p[k].x + p[m].x, p[k].y + p[m].y, p[k].z + p[m].z});
                const double a = angle(p[k], mid);
                if (a < best[k]) best[k] = a, source[k] = mid;
            });
            if (best[k] < inf) queue.push({best[k], k});
        }
    while (!queue.empty()) {
        const auto [a, k] = queue.top();
        queue.pop();
        if (a > best[k]) continue;
        const long i = static_cast<long>(k) / nLon, j = static_cast<long>(k) % nLon;
        eachNeighbour(i, j, [&](std::size_t m, bool) {
            const double am = angle(p[m], source[k]);
            if (am < best[m]) {
                best[m] = am, source[m] = source[k];
                queue.push({am, m});
            }
        });
    }
    std::vector<double> km(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double d = best[k] < inf ? best[k] * earthRadiusKm : 20000.0;   // no coast at all
        km[k] = s.land[k] != 0 ? d : -d;
    }
    return km;
}

// Bilinear value of a global 1-degree grid (361 x 181, north row first) at a point.
double globalDegreeValue(const std::vector<double>& g, double lon, double lat) {
    lon -= 360.0 * std::floor((lon + 180.0) / 360.0);   // -180 .. 180
    const double x = std::clamp(lon + 180.0, 0.0, 360.0), y = std::clamp(90.0 - lat, 0.0, 180.0);
    const long j = std::min(359L, static_cast<long>(x)), i = std::min(179L, static_cast<long>(y));
    const double fx = x - static_cast<double>(j), fy = y - static_cast<double>(i);
    const auto at = [&](long r, long c) { return g[static_cast<std::size_t>(r * 361 + c)]; };
    const double a = at(i, j) + fx * (at(i, j + 1) - at(i, j));
    const double b = at(i + 1, j) + fx * (at(i + 1, j + 1) - at(i + 1, j));
    return a + fy * (b - a);
}

void requireLattice(const DatasetRequest& r, const EarthSurface& s) {
    if (datasetColumns(r) != s.nLon || datasetRows(r) != s.nLat || r.lonMin != s.lonMin || r.dLon != s.dLon ||
        r.latMax != s.latMax || r.dLat != s.dLat)
        throw std::runtime_error("the request's lattice is not the one the land and sea were made for");
}

// Calls emit(text) for the whole file, a row at a time.
template <class Emit>
void produce(const DatasetRequest& r, const EarthSurface& s, Emit emit) {
    requireLattice(r, s);
    std::string h;
    h += numberText(r.lonMin) + ' ' + numberText(r.dLon) + ' ' + numberText(r.lonMax) + '\n';
    h += numberText(r.latMin) + ' ' + numberText(r.dLat) + ' ' + numberText(r.latMax) + '\n';
    emit(h);
    const int dec = datasetDecimals(r.kind);
    const std::vector<double>& values = earthValues(r.kind, s);
    const long perLine = std::max(1, r.valuesPerLine);
    std::string out;
    long inLine = 0;
    for (long i = 0; i < s.nLat; ++i) {
        out.clear();
        if (r.rowsStartLines) inLine = 0;
        for (long j = 0; j < s.nLon; ++j) {
            const double v = values[static_cast<std::size_t>(i * s.nLon + j)];
            char b[32];
            const auto w = dec == 0 ? std::to_chars(b, b + sizeof b, std::llround(v))
                                    : std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, dec);
            if (inLine > 0) out += ' ';
            out.append(b, w.ptr);
            if (++inLine == perLine) {
                out += '\n';
                inLine = 0;
            }
        }
        if (inLine != 0 && (r.rowsStartLines || i + 1 == s.nLat)) out += '\n';
        emit(out);
    }
}

} // namespace

EarthSurface earthSurface(const DatasetRequest& r) {
    EarthSurface s;
    s.lonMin = r.lonMin, s.dLon = r.dLon, s.latMax = r.latMax, s.dLat = r.dLat;
    s.nLon = datasetColumns(r), s.nLat = datasetRows(r);
    if (!(r.dLon > 0) || !(r.dLat > 0) || s.nLon < 2 || s.nLat < 2)
        throw std::runtime_error("the Earth-like datasets need positive spacings and at least two rows and columns");
    const double east = r.lonMin + static_cast<double>(s.nLon - 1) * r.dLon;
    const double south = r.latMax - static_cast<double>(s.nLat - 1) * r.dLat;
    if (south < -90.0 - 1e-9 || r.latMax > 90.0 + 1e-9 || east - r.lonMin > 360.0 + 1e-9)
        throw std::runtime_error("the Earth-like datasets need latitudes within -90..90 and at most 360 degrees of longitude");

    const sys::TempFolder folder("", "lf-earth-");   // removed with everything in it at the end
    const fs::path work = folder.path;
    // Low-resolution coastlines, intermediate ones for lattices finer than a
    // quarter degree; lakes and the islands in them count as land.
    const std::string resolution = std::min(r.dLon, r.dLat) < 0.25 ? "-Di" : "-Dl";
    const std::string kinds = "-N0/1/1/1/1";
    // The share of land within some 500 km, from a global 1-degree mask
    // smoothed with a Gaussian of 250 km: the same at every lattice. Made
    // while the lattice's own mask is.
    // (The pool waits for it on every path; with no thread to be had, it is
    // made here once the mask is.)
    const auto makeShare = [&] {
        runGmt(work, {"grdlandmask", "-R-180/180/-90/90", "-I1", "-Dl", kinds, "-Gglobal.nc"}, "global.out");
        runGmt(work, {"grdfilter", "global.nc", "-Fg1500", "-D4", "-Gshare.nc"}, "filter.out");
        runGmt(work, {"grd2xyz", "share.nc", "-ZTLa"}, "share.txt");
    };
    sys::WorkerPool shareMaker;
    const bool shareApart = shareMaker.start(1, [&](std::size_t) { makeShare(); }) == 1;

    // The mask is asked for with one more node on every side that has room
    // for it, and those are dropped: a node on the edge of the region gmt is
    // given may be taken for land or sea differently from the same node inside.
    const long padW = east - r.lonMin + 2 * r.dLon <= 360.0 + 1e-9 ? 1 : 0, padE = padW;
    const long padN = r.latMax + r.dLat <= 90.0 + 1e-9 ? 1 : 0, padS = south - r.dLat >= -90.0 - 1e-9 ? 1 : 0;
    const double w = r.lonMin - static_cast<double>(padW) * r.dLon, e = east + static_cast<double>(padE) * r.dLon;
    const double so = south - static_cast<double>(padS) * r.dLat, no = r.latMax + static_cast<double>(padN) * r.dLat;
    runGmt(work,
           {"grdlandmask", "-R" + numberText(w) + "/" + numberText(e) + "/" + numberText(so) + "/" + numberText(no),
            "-I" + numberText(r.dLon) + "/" + numberText(r.dLat), resolution, kinds, "-Gmask.nc"},
           "landmask.out");
    runGmt(work, {"grd2xyz", "mask.nc", "-ZTLa"}, "mask.txt");
    const long paddedLon = s.nLon + padW + padE, paddedLat = s.nLat + padN + padS;
    const std::size_t n = static_cast<std::size_t>(s.nLon * s.nLat);
    const std::vector<double> mask =
        numbersOf(work / "mask.txt", static_cast<std::size_t>(paddedLon * paddedLat), "land and sea");
    s.land.resize(n);
    for (long i = 0; i < s.nLat; ++i)
        for (long j = 0; j < s.nLon; ++j)
            s.land[static_cast<std::size_t>(i * s.nLon + j)] =
                mask[static_cast<std::size_t>((i + padN) * paddedLon + j + padW)] > 0.5 ? 1 : 0;

    if (!shareApart) makeShare();
    shareMaker.finish();
    const std::vector<double> share = numbersOf(work / "share.txt", 361 * 181, "share of land");
    s.continentality.resize(n);
    for (long i = 0; i < s.nLat; ++i)
        for (long j = 0; j < s.nLon; ++j)
            s.continentality[static_cast<std::size_t>(i * s.nLon + j)] = std::clamp(
                globalDegreeValue(share, r.lonMin + static_cast<double>(j) * r.dLon, r.latMax - static_cast<double>(i) * r.dLat),
                0.0, 1.0);
    s.coastKm = coastDistances(s);
    for (auto* v : {&s.elevation, &s.heatFlow, &s.age, &s.crust, &s.travelTime, &s.boundaryDepth}) v->resize(n);
    // Rows on several threads, every thread its own rows.
    const long threads = static_cast<long>(std::min<std::size_t>(8, sys::usableProcessors()));
    const auto rows = [&s](long first, long step) {
        for (long i = first; i < s.nLat; i += step)
            for (long j = 0; j < s.nLon; ++j) {
                const std::size_t k = static_cast<std::size_t>(i * s.nLon + j);
                const Column c = columnAt(s, i, j);
                s.elevation[k] = c.elevation, s.heatFlow[k] = c.heatFlow, s.age[k] = c.age, s.crust[k] = c.crust;
                s.travelTime[k] = c.travelTime, s.boundaryDepth[k] = c.boundaryDepth;
            }
    };
    (void)highlands(), (void)ridges();   // built before the threads share them
    // The stripes of rows taken in turn by as many threads as the system gives.
    std::atomic<long> next{0};
    sys::runOnThreads(static_cast<std::size_t>(threads), [&](std::size_t) {
        for (long t; (t = next.fetch_add(1)) < threads;) rows(t, threads);
    });
    return s;
}

std::string earthDatasetText(const DatasetRequest& r, const EarthSurface& s) {
    std::string all;
    produce(r, s, [&](const std::string& t) { all += t; });
    return all;
}

void writeEarthDataset(const std::string& path, const DatasetRequest& r, const EarthSurface& s) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot create " + quote(path) + ": " + std::strerror(errno));
    bool ok = true;
    try {
        produce(r, s, [&](const std::string& t) {
            if (ok && std::fwrite(t.data(), 1, t.size(), f) != t.size()) ok = false;
        });
    } catch (...) {
        std::fclose(f);
        throw;
    }
    if (std::fclose(f) != 0) ok = false;
    if (!ok) throw std::runtime_error("cannot write " + quote(path));
}

DatasetSetFiles writeEarthDatasetSet(const std::string& dir, double lonMin, double lonMax, double latMin,
                                     double latMax, double spacing, bool mantleDepths) {
    fs::create_directories(dir);
    DatasetRequest lattice;
    lattice.lonMin = lonMin, lattice.dLon = spacing, lattice.lonMax = lonMax;
    lattice.latMin = latMin, lattice.dLat = spacing, lattice.latMax = latMax;
    const EarthSurface s = earthSurface(lattice);
    return writeDatasetSetWith(dir, lattice, mantleDepths,
                               [&s](const std::string& path, const DatasetRequest& r) { writeEarthDataset(path, r, s); });
}

const std::vector<double>& earthValues(DatasetKind kind, const EarthSurface& s) {
    switch (kind) {
    case DatasetKind::Elevation: return s.elevation;
    case DatasetKind::HeatFlow: return s.heatFlow;
    case DatasetKind::SeafloorAge: return s.age;
    case DatasetKind::CrustalThickness: return s.crust;
    case DatasetKind::MantleTravelTime: return s.travelTime;
    case DatasetKind::MantleBoundaryDepth: break;
    }
    return s.boundaryDepth;
}

} // namespace lf::tools
