// Writes synthetic gridded datasets for runs, tests and benchmarks.
//
//   make_datasets [--out DIR] [--spacing DEG] [--region LONMIN LONMAX LATMIN LATMAX]
//                 [--mantle travel-time|depth] [--per-line K] [--only KIND] [--earth]
//                 [--format text|netcdf] [--pixel]
//
// Without --only, writes the five datasets of a run into DIR (elevation.grd,
// heatflow.grd, age.grd, crust.grd and mantle.grd, the last with travel-time
// anomalies unless --mantle depth). With --only KIND (elevation, heat-flow,
// age, crust, travel-time, depth) writes that one. The defaults are the
// current directory and a global grid at 1 degree, 10 values to a line.
// --format netcdf writes netCDF-4 files (elevation.nc, ...) instead, with
// nodes at the centres of the cells of the lattice when --pixel is given.
// --earth puts the values on the Earth's own land and sea, from the coastline
// database through the gmt program (see lib/earth_datasets.h); it may be
// written as netCDF too, on the lattice's nodes only (not with --pixel).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/dataset_generator.h"
#include "lib/earth_datasets.h"
#include "lib/netcdf_writer.h"

namespace {

using lf::tools::DatasetKind;

int usage() {
    std::fprintf(stderr,
                 "usage: make_datasets [--out DIR] [--spacing DEG] [--region LONMIN LONMAX LATMIN LATMAX]\n"
                 "                     [--mantle travel-time|depth] [--per-line K] [--only KIND] [--earth]\n"
                 "                     [--format text|netcdf] [--pixel]\n"
                 "KIND: elevation, heat-flow, age, crust, travel-time, depth\n");
    return 2;
}

bool number(const char* s, double& v) {
    char* end = nullptr;
    v = std::strtod(s, &end);
    return end != s && *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    std::string dir = ".";
    double spacing = 1, lonMin = -180, lonMax = 180, latMin = -90, latMax = 90;
    bool depths = false, only = false, netcdf = false, pixel = false, earth = false;
    int perLine = 10;
    DatasetKind onlyKind = DatasetKind::Elevation;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto need = [&](std::size_t k) { return i + k < a.size(); };
        if (a[i] == "--out" && need(1)) {
            dir = a[++i];
        } else if (a[i] == "--spacing" && need(1)) {
            if (!number(a[++i].c_str(), spacing) || !(spacing > 0)) return usage();
        } else if (a[i] == "--region" && need(4)) {
            if (!number(a[i + 1].c_str(), lonMin) || !number(a[i + 2].c_str(), lonMax) ||
                !number(a[i + 3].c_str(), latMin) || !number(a[i + 4].c_str(), latMax))
                return usage();
            i += 4;
        } else if (a[i] == "--mantle" && need(1)) {
            const std::string m = a[++i];
            if (m == "depth") depths = true;
            else if (m != "travel-time") return usage();
        } else if (a[i] == "--per-line" && need(1)) {
            perLine = std::atoi(a[++i].c_str());
            if (perLine < 1) return usage();
        } else if (a[i] == "--format" && need(1)) {
            const std::string f = a[++i];
            if (f == "netcdf") netcdf = true;
            else if (f != "text") return usage();
        } else if (a[i] == "--pixel") {
            pixel = true;
        } else if (a[i] == "--only" && need(1)) {
            if (!lf::tools::datasetKindNamed(a[++i], onlyKind)) return usage();
            only = true;
        } else if (a[i] == "--earth") {
            earth = true;
        } else {
            return usage();
        }
    }
    if (pixel && (!netcdf || earth)) return usage();
    try {
        std::filesystem::create_directories(dir);
        std::vector<DatasetKind> kinds;
        if (only) {
            kinds = {onlyKind};
        } else {
            kinds = {DatasetKind::Elevation, DatasetKind::HeatFlow, DatasetKind::SeafloorAge,
                     DatasetKind::CrustalThickness,
                     depths ? DatasetKind::MantleBoundaryDepth : DatasetKind::MantleTravelTime};
        }
        lf::tools::DatasetRequest lattice;
        lattice.lonMin = lonMin, lattice.dLon = spacing, lattice.lonMax = lonMax;
        lattice.latMin = latMin, lattice.dLat = spacing, lattice.latMax = latMax;
        lf::tools::EarthSurface surface;
        if (earth) surface = lf::tools::earthSurface(lattice);
        for (const DatasetKind k : kinds) {
            lf::tools::DatasetRequest r = lattice;
            r.kind = k;
            r.valuesPerLine = perLine;
            std::filesystem::path file = std::filesystem::path(dir) / lf::tools::datasetFileName(k);
            if (netcdf) file.replace_extension(".nc");
            const std::string path = file.string();
            lf::tools::NetcdfLayout layout;
            layout.pixel = pixel;
            const std::vector<double>* values = earth ? &lf::tools::earthValues(k, surface) : nullptr;
            if (netcdf) lf::tools::writeNetcdfDataset(path, r, layout, values);
            else if (earth) lf::tools::writeEarthDataset(path, r, surface);
            else lf::tools::writeDataset(path, r);
            std::printf("%s: %ld x %ld values\n", path.c_str(), lf::tools::datasetRows(r) - (pixel ? 1 : 0),
                        lf::tools::datasetColumns(r) - (pixel ? 1 : 0));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_datasets: %s\n", e.what());
        return 1;
    }
    return 0;
}
