/*
 * Makes the text of a whole test case from formulas: an octahedron turned away from the poles as
 * the grid, and five smooth global fields sampled at a regular spacing. writeSmallCase puts them
 * in the caller's directory and returns the paths. writeFegFile serves grids already in memory
 * instead.
 */
#include "support/small_case.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "grid/grid_writer.h"

namespace lf::test {
namespace {

using Vec = std::array<double, 3>;

// Turns about x by 0.7, then y by 0.5, then z by 0.3 radians. Rotations keep lengths and
// handedness, so the nodes stay on the unit sphere and the faces keep their orientation.
Vec rotate(Vec v) {
    // Fixed rotation that keeps every node and integration point away from the poles.
    const double a = 0.3, b = 0.5, c = 0.7;
    auto rx = [&](Vec p) { return Vec{p[0], std::cos(c) * p[1] - std::sin(c) * p[2], std::sin(c) * p[1] + std::cos(c) * p[2]}; };
    auto ry = [&](Vec p) { return Vec{std::cos(b) * p[0] + std::sin(b) * p[2], p[1], -std::sin(b) * p[0] + std::cos(b) * p[2]}; };
    auto rz = [&](Vec p) { return Vec{std::cos(a) * p[0] - std::sin(a) * p[1], std::sin(a) * p[0] + std::cos(a) * p[1], p[2]}; };
    return rz(ry(rx(v)));
}

// Triple product a . (b x c): positive when the three nodes run counterclockwise seen from outside
// the sphere.
double det(const Vec& a, const Vec& b, const Vec& c) {
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

std::string octahedronGrid() {
    const Vec raw[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    Vec node[6];
    for (int i = 0; i < 6; ++i) node[i] = rotate(raw[i]);
    // Faces by node (0-based): +x -x +y -y +z -z.
    int faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    std::ostringstream s;
    char line[160];
    s << "Octahedral test grid covering the whole sphere\n";
    s << "       6       6       0    1000       T (numNod, nRealN, nFakeN, N1000, BRIEF)\n";
    for (int i = 0; i < 6; ++i) {
        // The nodes are unit vectors, so the arcsine of z is the latitude; the factor turns
        // radians into degrees.
        const double lat = std::asin(node[i][2]) * 57.2957795130823;
        const double lon = std::atan2(node[i][1], node[i][0]) * 57.2957795130823;
        // Nodes 1, 3 and 5 get 0.3 and nodes 2, 4 and 6 get 0.06, so the input heat-flow is not
        // uniform.
        const double heat = i % 2 == 0 ? 0.3 : 0.06;
        std::snprintf(line, sizeof line, "%8d%11.5f%11.5f%10.2E%10.2E\n", i + 1, lon, lat, 0.0, heat);
        s << line;
    }
    s << "         8 (numEl = NUMBER OF TRIANGULAR CONTINUUM ELEMENTS)\n";
    for (int e = 0; e < 8; ++e) {
        int* f = faces[e];
        // Keeps each element counterclockwise whatever order the table has. Face {0, 2, 4} is +x
        // +y +z with determinant 1, so it stays; {2, 0, 4} would give -1 and have its last two
        // nodes exchanged.
        if (det(node[f[0]], node[f[1]], node[f[2]]) < 0) std::swap(f[1], f[2]);
        std::snprintf(line, sizeof line, "%8d%8d%8d%8d\n", e + 1, f[0] + 1, f[1] + 1, f[2] + 1);
        s << line;
    }
    s << "         0 (nFl =  NUMBER OF CURVILINEAR FAULT ELEMENTS)\n";
    return s.str();
}

constexpr double rad = 0.0174532925199433;

// Runs from -6000 at 90 W on the equator to 1000 at 90 E, so the case has both land and sea.
double elevationAt(double lon, double lat) { return -2500.0 + 3500.0 * std::sin(lon * rad) * std::cos(lat * rad); }
double heatFlowAt(double lon, double) { return 0.06 + 0.01 * std::cos(lon * rad); }
// Age and crust take land or sea from the sign of the same elevation, which keeps the datasets
// consistent: 250 on land, 20 to 80 at sea.
double ageAt(double lon, double lat) { return elevationAt(lon, lat) > 0 ? 250.0 : 20.0 + 60.0 * std::fabs(std::sin(lat * rad)); }
double crustAt(double lon, double lat) { return elevationAt(lon, lat) > 0 ? 38000.0 : 7000.0; }
double mantleAt(double lon, double lat) { return 0.5 + 0.8 * std::sin(lat * rad) * std::cos(lon * rad); }

} // namespace

std::string globalDataset(double spacing, double (*f)(double, double)) {
    std::ostringstream s;
    s << "-180 " << spacing << " 180\n-90 " << spacing << " 90\n";
    // Both ends count, and the extra half rounds to the nearest integer in case the quotient falls
    // just short. A spacing of 10 gives 37.5 and 19.5, cut to 37 columns and 19 rows.
    const int nLon = static_cast<int>(360.0 / spacing + 1.5), nLat = static_cast<int>(180.0 / spacing + 1.5);
    char buf[32];
    for (int i = 0; i < nLat; ++i) {
        // Rows run from north to south, although the header names -90 first.
        const double lat = 90.0 - i * spacing;
        for (int j = 0; j < nLon; ++j) {
            std::snprintf(buf, sizeof buf, "%.6g", f(-180.0 + j * spacing, lat));
            s << buf << (j + 1 < nLon ? ' ' : '\n');
        }
    }
    return s.str();
}

std::string writeFegFile(const TempDir& dir, const std::string& name, const FiniteElementGrid& grid,
                         const NodalFields& nodal) {
    std::string text;
    {
        // This TestIo has a directory of its own that goes with it at the end of the block, so the
        // text is read inside the block, and after closeAll, when the unit is finished.
        TestIo t;
        const std::string written = t.output(14, name);
        writeGrid(t.io, 14, grid, nodal);
        closeAll(t.io);
        text = readFile(written);
    }
    return dir.write(name, text);
}

SmallCase writeSmallCase(const TempDir& dir, double spacing) {
    SmallCase c;
    c.log = dir.file("run.log");
    c.params = dir.write("earth.params", readFile(std::string(LF_SOURCE_DIR) + "/examples/earth.params"));
    c.grid = dir.write("octahedron.feg", octahedronGrid());
    c.elevation = dir.write("elevation.grd", globalDataset(spacing, elevationAt));
    c.heatFlow = dir.write("heatflow.grd", globalDataset(spacing, heatFlowAt));
    c.age = dir.write("age.grd", globalDataset(spacing, ageAt));
    c.crust = dir.write("crust.grd", globalDataset(spacing, crustAt));
    c.mantle = dir.write("mantle.grd", globalDataset(spacing, mantleAt));
    c.output = dir.file("filled.feg");
    return c;
}

} // namespace lf::test
