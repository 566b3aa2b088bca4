// A global 1' grid of 16-bit elevations (21601 x 10801) as a deflated, tiled
// GeoTIFF against the same grid as deflated, chunked netCDF-4:
//  - whole runs of the program on the example's grid (2892 nodes; the other
//    four datasets small text grids), the elevations read in part;
//  - the readers alone, each reading the whole grid.
//
//   bench_geotiff [--repeat N] [--data DIR]
//
// The netCDF file is written by the project's generator, the GeoTIFF from it
// by gdal_translate (tiles of 256 x 256, deflate), once, into DIR (default
// the build directory's bench-data/). Each timing is the fastest of N
// (default 3). Run it under "taskset -c 0,1" for the figures on two cores.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "common/data_grid.h"
#include "common/run_errors.h"
#include "datasets/netcdf_reader.h"
#include "datasets/raster_reader.h"
#include "lib/dataset_generator.h"
#include "lib/netcdf_writer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

int cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

} // namespace

int main(int argc, char** argv) {
    int repeat = 3;
    fs::path dir = fs::path(LF_BINARY_DIR) / "bench-data";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--data" && i + 1 < argc) {
            dir = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_geotiff [--repeat N] [--data DIR]\n");
            return 2;
        }
    }
    fs::create_directories(dir);
    const std::string nc = (dir / "elevation_1min_deflated.nc").string();
    const std::string tif = (dir / "elevation_1min_deflated.tif").string();
    if (!fs::exists(nc)) {
        std::printf("generating %s ...\n", nc.c_str());
        std::fflush(stdout);
        lf::tools::DatasetRequest r;
        r.dLon = r.dLat = 1.0 / 60.0;
        lf::tools::NetcdfLayout layout;
        layout.chunk = 256;
        layout.deflate = 1;
        lf::tools::writeNetcdfDataset(nc, r, layout);
    }
    if (!fs::exists(tif)) {
        std::printf("converting it to %s ...\n", tif.c_str());
        std::fflush(stdout);
        long rss = 0;
        const std::string translate = lf::sys::findOnPath("gdal_translate", std::getenv("PATH") ? std::getenv("PATH") : "");
        if (translate.empty() ||
            bench::runChild({translate, "-q", "-a_srs", "EPSG:4326", "-co", "TILED=YES", "-co", "COMPRESS=DEFLATE",
                             "-co", "BIGTIFF=IF_SAFER", "-of", "GTiff", nc, tif + ".part"},
                            rss) != 0) {
            std::fprintf(stderr, "gdal_translate (Debian gdal-bin) failed\n");
            return 1;
        }
        fs::rename(tif + ".part", tif);
    }
    const fs::path small = dir / "small";
    if (!fs::exists(small / "mantle.grd")) lf::tools::writeDatasetSet(small.string(), -180, 180, -90, 90, 1.0);
    std::printf("cores: %d\n", cores());
    std::printf("netCDF-4, chunks of 256 x 256, deflate 1: %.1f MB\n", static_cast<double>(fs::file_size(nc)) / 1e6);
    std::printf("GeoTIFF, tiles of 256 x 256, deflate:     %.1f MB\n", static_cast<double>(fs::file_size(tif)) / 1e6);

    const std::string ex = std::string(LF_SOURCE_DIR) + "/examples";
    const fs::path out = dir / "run-geotiff";
    fs::create_directories(out);
    for (const std::string& elevation : {nc, tif}) {
        double best = 1e30;
        long peak = 0;
        int status = 0;
        for (int k = 0; k < repeat; ++k) {
            long rss = 0;
            std::string ignored;
            const auto t0 = Clock::now();
            status = bench::runChild({std::string(LF_BINARY_DIR) + "/lithfill2023", "--batch", "--quiet", (out / "run.log").string(),
                                      ex + "/earth.params", ex + "/global.feg", elevation,
                                      (small / "heatflow.grd").string(), (small / "age.grd").string(),
                                      (small / "crust.grd").string(), (small / "mantle.grd").string(),
                                      (out / "filled.feg").string()},
                                     rss, &ignored);
            best = std::min(best, seconds(t0, Clock::now()));
            peak = std::max(peak, rss);
        }
        std::printf("whole run, elevations %-9s read in part: exit %d, %.3f s, peak %.0f MB\n",
                    elevation == nc ? "netCDF" : "GeoTIFF", status, best, static_cast<double>(peak) / 1e6);
    }
    for (const std::string& path : {nc, tif}) {
        double best = 1e30;
        for (int k = 0; k < repeat; ++k) {
            const auto t0 = Clock::now();
            try {
                const lf::DataGrid g = path == nc ? lf::readNetcdfDataGrid(3, path, "") : lf::readRasterDataGrid(3, path);
                if (g.count() == 0) return 1;
            } catch (const lf::IoError& e) {
                std::fprintf(stderr, "%s\n", lf::describe(e).c_str());
                return 1;
            }
            best = std::min(best, seconds(t0, Clock::now()));
        }
        std::printf("reader alone, whole grid, %-8s %.3f s\n", path == nc ? "netCDF:" : "GeoTIFF:", best);
    }
    return 0;
}
