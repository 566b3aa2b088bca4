// Whole runs with --sample area against the same runs with point samples
// (time is the wall clock, memory the peak resident set of each child):
//
//   2   the example grid (2892 nodes), a 2' global elevation dataset as text
//       and the other four at 1 degree (goal: area at most 1.3 x the point run)
//   2nc the same with the 2' elevations as netCDF-4 (deflated)
//   cap the 19999-node capacity grid, five 1' datasets as text over its strip
//       (goal: area at most 2 x the point run)
//
//   bench_area_sampling [--data DIR] [--only 2|2nc|cap] [--repeat N]
//
// Each run is repeated N times (default 3) and the fastest is reported, with
// the largest peak. The files are generated once into DIR (default: the
// system's temporary folder, lf-area-figures) and kept for later runs. Run it
// under "taskset -c 0,1" for the figures on two cores.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "sys/worker_pool.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Measured {
    int status = -1;
    double seconds = 1e300;
    double mb = 0;
};

Measured best(const std::vector<std::string>& argv, int repeat) {
    Measured m;
    for (int r = 0; r < repeat; ++r) {
        long rss = 0;
        const auto t0 = Clock::now();
        std::string out;   // the console, set aside
        m.status = bench::runChild(argv, rss, &out);
        if (m.status != 0) return m;
        m.seconds = std::min(m.seconds, std::chrono::duration<double>(Clock::now() - t0).count());
        m.mb = std::max(m.mb, static_cast<double>(rss) / 1e6);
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

void runCase(const Case& c, const fs::path& work, int repeat) {
    std::vector<std::string> common = {bin + "/lithfill2023", "--batch", "--quiet"};
    const auto args = [&](const char* sample) {
        std::vector<std::string> a = common;
        a.insert(a.end(), {"--sample", sample, (work / (std::string(c.name) + ".log")).string(),
                           src + "/examples/earth.params", c.grid});
        a.insert(a.end(), c.datasets.begin(), c.datasets.end());
        a.push_back((work / (std::string(c.name) + ".feg")).string());
        return a;
    };
    const Measured point = best(args("point"), repeat);
    const Measured area = best(args("area"), repeat);
    if (point.status != 0 || area.status != 0) {
        std::printf("%-4s a run failed (point status %d, area status %d)\n", c.name, point.status, area.status);
        return;
    }
    std::printf("%-4s point %7.3f s %7.1f MB   area %7.3f s %7.1f MB   area/point %.2f\n", c.name, point.seconds,
                point.mb, area.seconds, area.mb, area.seconds / point.seconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    fs::path data = fs::temp_directory_path() / "lf-area-figures";
    std::string only;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--data" && i + 1 < argc) data = argv[++i];
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_area_sampling [--data DIR] [--only 2|2nc|cap] [--repeat N]\n");
            return 2;
        }
    }
    fs::create_directories(data);
    const lf::sys::TempFolder work("", "lf-area-bench-");
    std::printf("bench_area_sampling: %zu processors usable; best of %d runs\n", lf::sys::usableProcessors(), repeat);

    const auto made = [&](const fs::path& dir, std::vector<std::string> options) {
        if (fs::exists(dir / "done")) return true;
        std::printf("generating %s ...\n", dir.c_str());
        std::fflush(stdout);
        std::vector<std::string> a = {bin + "/make_datasets", "--out", dir.string()};
        a.insert(a.end(), options.begin(), options.end());
        if (!tool(a)) return false;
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
