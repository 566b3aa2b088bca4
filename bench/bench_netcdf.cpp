// Reading a large netCDF dataset: the program's read (unpacking, turning the
// rows north to south, checking every value) against the netCDF library's own
// read of the whole variable, into a plain malloc'ed array and into an array
// backed by huge pages, and against reading the file's bytes alone.
//
//   bench_netcdf [--repeat N]          a global 2' grid of 16-bit integers
//                                      (10801 x 5401, south-up) as chunked
//                                      netCDF-4, netCDF-3 classic and deflated
//                                      netCDF-4
//   bench_netcdf --whole-run           the peak memory of a whole run whose
//                                      elevation dataset is a global 1' grid of
//                                      16-bit integers (the other four small)
//   bench_netcdf --read-only PATH      read one file (for peak memory)
//
// The files are generated once in the build directory (bench-data/). The peak
// memory is the maximum resident set of a child process; the limit for a
// read alone is the value array plus 64 MiB.
#include <netcdf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/data_grid.h"
#include "common/run_errors.h"
#include "common/units.h"
#include "datasets/text_dataset_reader.h"
#include "datasets/netcdf_reader.h"
#include "lib/dataset_generator.h"
#include "lib/netcdf_writer.h"
#include "sys/worker_pool.h"
#include "child_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::selfPath;

// Runs argv with input as its keyboard and its standard output set aside.
int runChild(const std::vector<std::string>& argv, long& maxRssBytes, const std::string& input = "") {
    std::string ignored;
    return bench::runChild(argv, maxRssBytes, &ignored, input);
}
namespace fs = std::filesystem;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::size_t readBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    std::vector<char> buf(1u << 20);
    std::size_t total = 0;
    for (ssize_t k; (k = ::read(fd, buf.data(), buf.size())) > 0;) total += static_cast<std::size_t>(k);
    ::close(fd);
    return total;
}

// The library's read of the whole variable z into dst; false on an error.
bool libraryRead(const std::string& path, short* dst) {
    int id = -1, var = -1;
    if (nc_open(path.c_str(), NC_NOWRITE, &id) != NC_NOERR) return false;
    const bool ok = nc_inq_varid(id, "z", &var) == NC_NOERR && nc_get_var_short(id, var, dst) == NC_NOERR;
    nc_close(id);
    return ok;
}

fs::path dataDir() {
    const fs::path dir = fs::path(LF_BINARY_DIR) / "bench-data";
    fs::create_directories(dir);
    return dir;
}

std::string elevationFile(const std::string& name, double spacing, const lf::tools::NetcdfLayout& layout) {
    const std::string path = (dataDir() / name).string();
    if (!fs::exists(path)) {
        lf::tools::DatasetRequest r;
        r.kind = lf::tools::DatasetKind::Elevation;
        r.dLon = r.dLat = spacing;
        std::printf("generating %s ...\n", path.c_str());
        std::fflush(stdout);
        lf::tools::writeNetcdfDataset(path, r, layout);
    }
    return path;
}

int wholeRun() {
    lf::tools::NetcdfLayout layout;
    layout.chunk = 256;
    const std::string elevation = elevationFile("elevation_1min.nc", 1.0 / 60.0, layout);
    const fs::path small = dataDir() / "small";
    if (!fs::exists(small / "heatflow.grd")) lf::tools::writeDatasetSet(small.string(), -180, 180, -90, 90, 1.0);
    const std::string ex = std::string(LF_SOURCE_DIR) + "/examples";
    const std::string out = (dataDir() / "run-1min").string();
    fs::create_directories(out);
    long rss = 0;
    const auto t0 = Clock::now();
    const int st = runChild({std::string(LF_BINARY_DIR) + "/lithfill2023", out + "/run.log", ex + "/earth.params",
                             ex + "/global.feg", elevation, (small / "heatflow.grd").string(),
                             (small / "age.grd").string(), (small / "crust.grd").string(),
                             (small / "mantle.grd").string(), out + "/filled.feg"},
                            rss, "\n\n\n\n");
    const double t = seconds(t0, Clock::now());
    const double gb = static_cast<double>(rss) / 1e9;
    std::printf("whole run, 1' global 16-bit netCDF elevations (21601 x 10801, %.0f MB): exit %d, %.2f s,\n"
                "  peak memory %.3f GB (limit 0.6 GB: %s; the values as doubles alone would take 1.87 GB)\n",
                static_cast<double>(fs::file_size(elevation)) / 1e6, st, t, gb, gb <= 0.6 ? "met" : "NOT MET");
    return st == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    int repeat = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--read-only" && i + 1 < argc) {
            try {
                const lf::DataGrid g = lf::readNetcdfDataGrid(3, argv[i + 1], "");
                std::printf("%zu values\n", g.count());
            } catch (const lf::IoError& e) {
                std::fprintf(stderr, "%s\n", lf::describe(e).c_str());
                return 2;
            }
            return 0;
        }
        if (a == "--whole-run") return wholeRun();
        if (a == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench_netcdf [--repeat N] | --whole-run | --read-only PATH\n");
            return 2;
        }
    }

    struct File {
        const char* what;
        std::string path;
    };
    lf::tools::NetcdfLayout chunked, classic, deflated;
    chunked.chunk = deflated.chunk = 256;
    classic.kind = lf::tools::NetcdfKind::Classic;
    deflated.deflate = 3;
    const double twoMinutes = 1.0 / 30.0;
    const std::vector<File> files = {
        {"netCDF-4, chunked 256 x 256", elevationFile("elevation_2min_nc4.nc", twoMinutes, chunked)},
        {"netCDF-3 classic", elevationFile("elevation_2min_nc3.nc", twoMinutes, classic)},
        {"netCDF-4, chunked and deflated (level 3)", elevationFile("elevation_2min_deflated.nc", twoMinutes, deflated)},
    };
    std::printf("cores: %zu\n", lf::sys::usableProcessors());
    for (const File& f : files) {
        const double mb = static_cast<double>(fs::file_size(f.path)) / 1e6;
        readBytes(f.path);   // into the page cache
        double tBytes = 1e30, tMalloc = 1e30, tHuge = 1e30, tProgram = 1e30;
        std::size_t n = 0;
        bool ok = true;
        for (int k = 0; k < repeat; ++k) {
            auto t0 = Clock::now();
            readBytes(f.path);
            tBytes = std::min(tBytes, seconds(t0, Clock::now()));

            const std::size_t count = 10801u * 5401u;
            t0 = Clock::now();
            {
                short* p = static_cast<short*>(std::malloc(count * sizeof(short)));
                ok = ok && p && libraryRead(f.path, p);
                std::free(p);
            }
            tMalloc = std::min(tMalloc, seconds(t0, Clock::now()));

            t0 = Clock::now();
            {
                lf::DataValues v = lf::untouchedDataValues(lf::ValueType::Int16, count);
                ok = ok && libraryRead(f.path, v.int16());
            }
            tHuge = std::min(tHuge, seconds(t0, Clock::now()));

            t0 = Clock::now();
            try {
                const lf::DataGrid g = lf::readNetcdfDataGrid(3, f.path, "");
                n = g.count();
                ok = ok && g.values.type == lf::ValueType::Int16;
            } catch (const lf::IoError& e) {
                std::fprintf(stderr, "%s\n", lf::describe(e).c_str());
                return 1;
            }
            tProgram = std::min(tProgram, seconds(t0, Clock::now()));
        }
        long rss = 0;
        const int st = runChild({selfPath(), "--read-only", f.path}, rss);
        const double arrayMiB = static_cast<double>(n) * 2.0 / (1024.0 * 1024.0);
        const double rssMiB = static_cast<double>(rss) / (1024.0 * 1024.0);
        std::printf("\n%s: %s (%.1f MB), %zu values%s\n", f.what, f.path.c_str(), mb, n, ok ? "" : "  READ FAILED");
        std::printf("  bytes alone:                     %7.3f s\n", tBytes);
        std::printf("  library into malloc:             %7.3f s\n", tMalloc);
        std::printf("  library into huge pages:         %7.3f s\n", tHuge);
        std::printf("  program (unpack, flip, check):   %7.3f s  = %.2f x the library into huge pages (limit 1.25: %s)\n",
                    tProgram, tProgram / tHuge, tProgram <= 1.25 * tHuge ? "met" : "NOT MET");
        std::printf("  peak memory of a read alone:     %.1f MiB = array %.1f MiB + %.1f MiB (limit +64 MiB: %s; exit %d)\n",
                    rssMiB, arrayMiB, rssMiB - arrayMiB, rssMiB - arrayMiB <= 64.0 ? "met" : "NOT MET", st);
    }
    return 0;
}
