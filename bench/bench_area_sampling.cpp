// Whole runs with --sample area against the same runs with point samples
// (time is the wall clock, memory the peak resident set of each child):
//
//   2   the example grid (2892 nodes), a 2' global elevation dataset as text
//       and the other four at 1 degree (goal: area at most 1.3 x the point run)
//   2nc the same with the 2' elevations as netCDF-4 (contiguous)
//   cap the 19999-node capacity grid, five 1' datasets as text over its strip
//       (goal: area at most 2 x the point run)
//   15s the example grid, a 15" global elevation dataset as netCDF-4 (86400 x
//       43200 16-bit integers at the centres of the cells, deflated chunks of
//       512 x 512, about 4 GB, written by make_chunked_elevation) and the other
//       four at 1 degree: the netCDF library's one-thread read of the whole
//       variable (a row of chunks at a time, in a child of this program)
//       against the area run (goal: the read at least 12 x the run's time,
//       the run's peak at most 300 MB), and the point run. Only with
//       --only 15s.
//
//   bench_area_sampling [--data DIR] [--only 2|2nc|cap|15s] [--repeat N]
//
// Each run is repeated N times (default 3) and the fastest is reported, with
// the largest peak. The files are generated once into DIR (default: the
// system's temporary folder, lf-area-figures) and kept for later runs. Run it
// under "taskset -c 0,1" for the figures on two cores.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "netcdf_library_read.h"
#include "sys/worker_pool.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::Measured;

// The fastest of repeat runs, with the largest peak; the first failure ends them.
Measured best(const std::vector<std::string>& argv, int repeat) {
    Measured m;
    m.seconds = 1e300;
    for (int r = 0; r < repeat; ++r) {
        std::string out;   // the console, set aside
        const Measured one = bench::measure(argv, "", &out);
        m.status = one.status;
        if (m.status != 0) return m;
        m.seconds = std::min(m.seconds, one.seconds);
        m.mb = std::max(m.mb, one.mb);
    }
    return m;
}

const std::string bin = LF_BINARY_DIR;
const std::string src = LF_SOURCE_DIR;

bool tool(const std::vector<std::string>& argv) {
    long rss = 0;
    return bench::runChild(argv, rss) == 0;
}

// The five datasets of a case: the elevations from one folder, the rest from another.
struct Case {
    const char* name;
    std::string grid;
    std::vector<std::string> datasets;
};

// The command of a whole run of the case with the sampling given.
std::vector<std::string> runArgs(const Case& c, const fs::path& work, const char* sample) {
    std::vector<std::string> a = {bin + "/lithfill2023", "--batch", "--quiet", "--sample", sample,
                                  (work / (std::string(c.name) + ".log")).string(), src + "/examples/earth.params", c.grid};
    a.insert(a.end(), c.datasets.begin(), c.datasets.end());
    a.push_back((work / (std::string(c.name) + ".feg")).string());
    return a;
}

void runCase(const Case& c, const fs::path& work, int repeat) {
    const Measured point = best(runArgs(c, work, "point"), repeat);
    const Measured area = best(runArgs(c, work, "area"), repeat);
    if (point.status != 0 || area.status != 0) {
        std::printf("%-4s a run failed (point status %d, area status %d)\n", c.name, point.status, area.status);
        return;
    }
    std::printf("%-4s point %7.3f s %7.1f MB   area %7.3f s %7.1f MB   area/point %.2f\n", c.name, point.seconds,
                point.mb, area.seconds, area.mb, area.seconds / point.seconds);
    std::fflush(stdout);
}

// The 15" case: the library's read of the whole variable, then the point run
// and the area run.
void run15s(const Case& c, const fs::path& work, int repeat) {
    const Measured read = best({bench::selfPath(), "--library-read", c.datasets.at(0)}, repeat);
    if (read.status != 0) {
        std::printf("15s  the library's read failed (status %d)\n", read.status);
        return;
    }
    std::printf("15s  library read %8.3f s %7.1f MB (one thread, a row of chunks at a time)\n", read.seconds, read.mb);
    const Measured point = best(runArgs(c, work, "point"), repeat);
    std::printf("15s  point run    %8.3f s %7.1f MB (status %d)\n", point.seconds, point.mb, point.status);
    std::fflush(stdout);
    const Measured area = best(runArgs(c, work, "area"), repeat);
    if (area.status != 0) {
        std::printf("15s  area run failed (status %d)\n", area.status);
        return;
    }
    const double ratio = read.seconds / area.seconds;
    std::printf("15s  area run     %8.3f s %7.1f MB\n"
                "15s  library read / area run %.2f (goal 12: %s; 20: %s), area peak %.1f MB (goal 300 MB: %s)\n",
                area.seconds, area.mb, ratio, ratio >= 12 ? "met" : "NOT MET", ratio >= 20 ? "met" : "not met", area.mb,
                area.mb <= 300 ? "met" : "NOT MET");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    fs::path data = fs::temp_directory_path() / "lf-area-figures";
    std::string only;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--library-read" && i + 1 < argc) return bench::libraryReadInBands(argv[i + 1]);
        if (a == "--data" && i + 1 < argc) data = argv[++i];
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_area_sampling [--data DIR] [--only 2|2nc|cap|15s] [--repeat N]\n");
            return 2;
        }
    }
    fs::create_directories(data);
    const lf::sys::TempFolder work("", "lf-area-bench-");
    std::printf("bench_area_sampling: %zu processors usable; best of %d runs\n", lf::sys::usableProcessors(), repeat);

    // A folder of datasets made once by a generator (make_datasets unless named).
    const auto made = [&](const fs::path& dir, std::vector<std::string> options,
                          const std::string& generator = "make_datasets") {
        if (fs::exists(dir / "done")) return true;
        std::printf("generating %s ...\n", dir.c_str());
        std::fflush(stdout);
        fs::create_directories(dir);
        std::vector<std::string> a = {bin + "/" + generator};
        if (generator == "make_datasets") a.insert(a.end(), {"--out", dir.string()});
        a.insert(a.end(), options.begin(), options.end());
        const auto t0 = Clock::now();
        if (!tool(a)) return false;
        std::printf("generated in %.1f s\n", std::chrono::duration<double>(Clock::now() - t0).count());
        std::FILE* f = std::fopen((dir / "done").c_str(), "w");
        if (f) std::fclose(f);
        return true;
    };
    const std::string twoMinutes = "0.03333333333333333", oneMinute = "0.016666666666666666";
    const fs::path coarse = data / "1deg", two = data / "2min", twoNc = data / "2min-nc", strip = data / "1min-strip";
    const auto rest = [&](const fs::path& d, const std::string& ext) {
        return std::vector<std::string>{(d / ("heatflow" + ext)).string(), (d / ("age" + ext)).string(),
                                        (d / ("crust" + ext)).string(), (d / ("mantle" + ext)).string()};
    };
    const std::string example = src + "/examples/global.feg";

    if (only.empty() || only == "2" || only == "2nc") {
        if (!made(coarse, {"--earth", "--spacing", "1"})) return 1;
        std::vector<std::string> d = {""};
        const auto r = rest(coarse, ".grd");
        if (only.empty() || only == "2") {
            if (!made(two, {"--earth", "--spacing", twoMinutes, "--only", "elevation"})) return 1;
            d = {(two / "elevation.grd").string()};
            d.insert(d.end(), r.begin(), r.end());
            runCase({"2", example, d}, work.path, repeat);
        }
        if (only.empty() || only == "2nc") {
            if (!made(twoNc, {"--earth", "--spacing", twoMinutes, "--only", "elevation", "--format", "netcdf"})) return 1;
            d = {(twoNc / "elevation.nc").string()};
            d.insert(d.end(), r.begin(), r.end());
            runCase({"2nc", example, d}, work.path, repeat);
        }
    }
    if (only == "15s") {
        const fs::path fine = data / "15sec-nc";
        const std::string elevation = (fine / "elevation.nc").string();
        if (!made(coarse, {"--earth", "--spacing", "1"}) || !made(fine, {"--out", elevation}, "make_chunked_elevation"))
            return 1;
        std::vector<std::string> d = {elevation};
        const auto r = rest(coarse, ".grd");
        d.insert(d.end(), r.begin(), r.end());
        run15s({"15s", example, d}, work.path, repeat);
    }
    if (only.empty() || only == "cap") {
        const std::string grid = (data / "capacity.feg").string();
        if (!fs::exists(grid) && !tool({bin + "/make_grid", "capacity", grid})) return 1;
        if (!made(strip, {"--earth", "--spacing", oneMinute, "--region", "-171", "171", "-3", "3"})) return 1;
        std::vector<std::string> d = {(strip / "elevation.grd").string()};
        const auto r = rest(strip, ".grd");
        d.insert(d.end(), r.begin(), r.end());
        runCase({"cap", grid, d}, work.path, repeat);
    }
    return 0;
}
