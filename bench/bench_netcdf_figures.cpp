// Whole runs on large netCDF elevation datasets, each against its reference,
// in one run (time is the wall clock, memory the peak resident set of each
// child process):
//
//   15" global int16, deflated chunks of 512^2, four 1-degree text datasets:
//       the run against the netCDF library's one-thread read of the whole variable
//       (a row of chunks at a time)
//       (at least 40 x faster, peak at most 200 MB)
//   30" global int16, deflated chunks of 512^2: the run against "gmt grdtrack"
//       sampling the same file at the same nodes (at least 20 x faster, 10 x less memory)
//   2' global int16, chunks of 129^2, not deflated: the run against a gfortran
//       list-directed read of the same grid as text (at least 60 x faster)
//   five 1' netCDF datasets, deflated: the run against the same run on the
//       same five datasets as text (faster)
//
//   bench_netcdf_figures [--data DIR] [--grid FEG] [--only 15|30|2|1] [--repeat N]
//
// The program's runs are repeated N times (default 3) and the fastest is
// reported, with the largest peak of them; each reference runs once.
// The files are generated once into DIR (default: the system's temporary
// folder, lf-netcdf-figures; about 12 GB with the text datasets) and kept for
// later runs. Run it under "taskset -c 0,1" for the figures on two cores, and
// with --grid on a shell from "make_grid shell OUT --frequency 38" (14442 nodes)
// for the larger grid.
#include <netcdf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "netcdf_library_read.h"
#include "lib/dataset_generator.h"
#include "lib/netcdf_writer.h"

namespace {

namespace fs = std::filesystem;

using bench::measure;
using bench::Measured;

bool check(int st, const char* what) {
    if (st != NC_NOERR) std::fprintf(stderr, "%s: %s\n", what, nc_strerror(st));
    return st == NC_NOERR;
}

// A global elevation-like grid of 16-bit integers at cell centres (south-up,
// node_offset 1): long waves and a deterministic noise of +-40 m, so that it
// deflates about as real relief does. Written a row of chunks at a time, so
// that each chunk is written (and deflated) once.
bool writeElevation(const std::string& path, double arcSeconds, std::size_t chunk, int deflate) {
    const double d = arcSeconds / 3600.0;
    const auto nLon = static_cast<std::size_t>(std::lround(360.0 / d)), nLat = static_cast<std::size_t>(std::lround(180.0 / d));
    std::printf("generating %s (%zu x %zu) ...\n", path.c_str(), nLon, nLat);
    std::fflush(stdout);
    const std::string part = path + ".part";
    int id = -1, dims[2], latVar, lonVar, z;
    if (!check(nc_create(part.c_str(), NC_CLOBBER | NC_NETCDF4, &id), "create")) return false;
    nc_def_dim(id, "lat", nLat, &dims[0]);
    nc_def_dim(id, "lon", nLon, &dims[1]);
    nc_def_var(id, "lat", NC_DOUBLE, 1, &dims[0], &latVar);
    nc_def_var(id, "lon", NC_DOUBLE, 1, &dims[1], &lonVar);
    nc_put_att_text(id, latVar, "units", 13, "degrees_north");
    nc_put_att_text(id, lonVar, "units", 12, "degrees_east");
    nc_def_var(id, "z", NC_SHORT, 2, dims, &z);
    nc_put_att_text(id, z, "units", 1, "m");
    const double one = 1;
    nc_put_att_double(id, NC_GLOBAL, "node_offset", NC_DOUBLE, 1, &one);
    const std::size_t chunks[2] = {chunk, chunk};
    nc_def_var_chunking(id, z, NC_CHUNKED, chunks);
    if (deflate > 0) nc_def_var_deflate(id, z, 1, 1, deflate);
    nc_enddef(id);
    std::vector<double> lat(nLat), lon(nLon), wave(nLon);
    for (std::size_t i = 0; i < nLat; ++i) lat[i] = -90 + d / 2 + d * static_cast<double>(i);
    for (std::size_t j = 0; j < nLon; ++j) {
        lon[j] = -180 + d / 2 + d * static_cast<double>(j);
        wave[j] = 3000 * std::sin(3 * lon[j] * M_PI / 180);
    }
    nc_put_var_double(id, latVar, lat.data());
    nc_put_var_double(id, lonVar, lon.data());
    std::vector<short> rows(chunk * nLon);
    for (std::size_t a = 0; a < nLat; a += chunk) {
        const std::size_t k = std::min(chunk, nLat - a);
        for (std::size_t i = 0; i < k; ++i) {
            const double c = std::cos(2 * lat[a + i] * M_PI / 180);
            for (std::size_t j = 0; j < nLon; ++j) {
                std::uint64_t h = (a + i) * 0x9E3779B97F4A7C15ull ^ j * 0xC2B2AE3D27D4EB4Full;
                h ^= h >> 29;
                h *= 0xBF58476D1CE4E5B9ull;
                h ^= h >> 32;
                rows[i * nLon + j] = static_cast<short>(std::lround(wave[j] * c - 2000) + static_cast<long>(h % 80) - 40);
            }
        }
        const std::size_t start[2] = {a, 0}, count[2] = {k, nLon};
        if (!check(nc_put_vara_short(id, z, start, count, rows.data()), "write")) return false;
    }
    if (!check(nc_close(id), "close")) return false;
    fs::rename(part, path);
    return true;
}

// The same values as a text dataset (north to south, ten to a line), for the
// list-directed read.
bool writeAsText(const std::string& nc, const std::string& text) {
    int id = -1, z = -1, latVar = -1, lonVar = -1, dims[2];
    if (!check(nc_open(nc.c_str(), NC_NOWRITE, &id), "open")) return false;
    nc_inq_varid(id, "z", &z);
    nc_inq_vardimid(id, z, dims);
    std::size_t nLat = 0, nLon = 0;
    nc_inq_dimlen(id, dims[0], &nLat);
    nc_inq_dimlen(id, dims[1], &nLon);
    nc_inq_varid(id, "lat", &latVar);
    nc_inq_varid(id, "lon", &lonVar);
    std::vector<double> lat(nLat), lon(nLon);
    nc_get_var_double(id, latVar, lat.data());
    nc_get_var_double(id, lonVar, lon.data());
    std::vector<short> v(nLat * nLon);
    nc_get_var_short(id, z, v.data());
    nc_close(id);
    std::printf("writing %s ...\n", text.c_str());
    std::fflush(stdout);
    std::FILE* f = std::fopen((text + ".part").c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "%.10f %.10f %.10f\n%.10f %.10f %.10f\n", lon[0], lon[1] - lon[0], lon[nLon - 1], lat[0],
                 lat[1] - lat[0], lat[nLat - 1]);
    for (std::size_t i = nLat; i-- > 0;)
        for (std::size_t j = 0; j < nLon; ++j) std::fprintf(f, j % 10 == 9 || j + 1 == nLon ? "%d\n" : "%d ", v[i * nLon + j]);
    const bool ok = std::fclose(f) == 0;
    fs::rename(text + ".part", text);
    return ok;
}

struct Setup {
    fs::path dir;
    std::string grid;    // the .feg file
    std::string params = std::string(LF_SOURCE_DIR) + "/examples/earth.params";
    std::string program = std::string(LF_BINARY_DIR) + "/lithfill2023";
    int run = 0;
    int repeat = 3;
};

Measured runProgramOnce(Setup& s, const std::vector<std::string>& datasets, std::string* log);

// The fastest of the repeated runs, with the largest peak.
Measured runProgram(Setup& s, const std::vector<std::string>& datasets, std::string* log = nullptr) {
    Measured best;
    for (int k = 0; k < s.repeat; ++k) {
        const Measured m = runProgramOnce(s, datasets, log);
        if (k == 0 || m.seconds < best.seconds) best.seconds = m.seconds, best.status = m.status;
        best.mb = std::max(best.mb, m.mb);
        if (m.status != 0) best.status = m.status;
    }
    return best;
}

// A whole run of the program with the five datasets given.
Measured runProgramOnce(Setup& s, const std::vector<std::string>& datasets, std::string* log) {
    const fs::path out = s.dir / ("run-" + std::to_string(++s.run));
    fs::create_directories(out);
    fs::remove(out / "run.log");
    fs::remove(out / "filled.feg");
    std::vector<std::string> argv = {s.program, (out / "run.log").string(), s.params, s.grid};
    argv.insert(argv.end(), datasets.begin(), datasets.end());
    argv.push_back((out / "filled.feg").string());
    std::string screen;   // set aside
    const Measured m = measure(argv, "\n\n\n\n", &screen);
    if (log) {
        std::ifstream in(out / "run.log");
        std::ostringstream t;
        t << in.rdbuf();
        *log = t.str();
    }
    return m;
}

void report(const char* what, const Measured& ours, const char* refName, const Measured& ref, double timeGoal,
            double memoryGoal) {
    const double speed = ref.seconds / ours.seconds, memory = ref.mb / ours.mb;
    std::printf("%s\n  program:   %8.3f s, peak %8.1f MB (exit %d)\n  %-10s %8.3f s, peak %8.1f MB (exit %d)\n"
                "  => %.1f x faster (goal %.0f x: %s)",
                what, ours.seconds, ours.mb, ours.status, refName, ref.seconds, ref.mb, ref.status, speed, timeGoal,
                speed >= timeGoal ? "met" : "NOT MET");
    if (memoryGoal > 0) std::printf(", %.1f x less memory (goal %.0f x: %s)", memory, memoryGoal, memory >= memoryGoal ? "met" : "NOT MET");
    std::printf("\n\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    Setup s;
    s.dir = fs::temp_directory_path() / "lf-netcdf-figures";
    s.grid = std::string(LF_SOURCE_DIR) + "/examples/global.feg";
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--library-read" && i + 1 < argc) return bench::libraryReadInBands(argv[i + 1]);
        if (a == "--data" && i + 1 < argc) s.dir = argv[++i];
        else if (a == "--grid" && i + 1 < argc) s.grid = argv[++i];
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else if (a == "--repeat" && i + 1 < argc) s.repeat = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_netcdf_figures [--data DIR] [--grid FEG] [--only 15|30|2|1] [--repeat N]\n");
            return 2;
        }
    }
    fs::create_directories(s.dir);
    const fs::path small = s.dir / "one-degree";
    if (!fs::exists(small / "mantle.grd")) lf::tools::writeDatasetSet(small.string(), -180, 180, -90, 90, 1.0);
    const std::vector<std::string> four = {(small / "heatflow.grd").string(), (small / "age.grd").string(),
                                           (small / "crust.grd").string(), (small / "mantle.grd").string()};
    auto withElevation = [&](const std::string& e) {
        std::vector<std::string> d = {e};
        d.insert(d.end(), four.begin(), four.end());
        return d;
    };
    auto file = [&](const char* name, double arcSeconds, std::size_t chunk, int deflate) {
        const std::string p = (s.dir / name).string();
        if (!fs::exists(p) && !writeElevation(p, arcSeconds, chunk, deflate)) std::exit(1);
        return p;
    };
    std::printf("grid %s; data in %s\n\n", s.grid.c_str(), s.dir.c_str());

    if (only.empty() || only == "15") {
        const std::string e = file("elevation-15s.nc", 15, 512, 1);
        std::string log;
        const Measured ours = runProgram(s, withElevation(e), &log);
        std::string said;
        const Measured ref = measure({bench::selfPath(), "--library-read", e}, "", &said);
        report("15\" global int16, deflated chunks of 512^2 (with four 1-degree datasets)", ours,
               "library:", ref, 40, 0);
        std::printf("  peak %.1f MB against the goal of 200 MB: %s\n\n", ours.mb, ours.mb <= 200 ? "met" : "NOT MET");
    }
    if (only.empty() || only == "30") {
        const std::string e = file("elevation-30s.nc", 30, 512, 1);
        std::string log;
        const Measured ours = runProgram(s, withElevation(e), &log);
        // The nodes' positions as the log's table gives them.
        const std::string points = (s.dir / "nodes.txt").string();
        {
            std::ofstream out(points);
            std::istringstream in(log.substr(log.find("cooling_curvature") + 18));
            std::string line;
            while (std::getline(in, line)) {
                int k;
                double lon, lat;
                if (std::sscanf(line.c_str(), "%d %lf %lf", &k, &lon, &lat) == 3) out << lon << ' ' << lat << '\n';
            }
        }
        std::string sampled;
        const Measured ref = measure({"gmt", "grdtrack", points, "-G" + e}, "", &sampled);
        report("30\" global int16, deflated chunks of 512^2", ours, "grdtrack:", ref, 20, 10);
    }
    if (only.empty() || only == "2") {
        const std::string e = file("elevation-2m-129.nc", 120, 129, 0);
        const std::string text = (s.dir / "elevation-2m.grd").string();
        if (!fs::exists(text) && !writeAsText(e, text)) return 1;
        const Measured ours = runProgram(s, withElevation(e));
        std::string sum;
        const Measured ref = measure({std::string(LF_BINARY_DIR) + "/bench/fortran_read_grid", text}, "", &sum);
        report("2' global int16, chunks of 129^2, not deflated: the whole run", ours, "gfortran:", ref, 60, 0);
    }
    if (only.empty() || only == "1") {
        const fs::path textDir = s.dir / "one-minute-text", ncDir = s.dir / "one-minute-netcdf";
        if (!fs::exists(textDir / "mantle.grd")) {
            std::printf("generating five 1' text datasets ...\n");
            std::fflush(stdout);
            lf::tools::writeDatasetSet(textDir.string(), -180, 180, -90, 90, 1.0 / 60.0);
        }
        if (!fs::exists(ncDir / "mantle.nc")) {
            std::printf("generating five 1' deflated netCDF datasets ...\n");
            std::fflush(stdout);
            lf::tools::DatasetRequest lattice;
            lattice.dLon = lattice.dLat = 1.0 / 60.0;
            fs::create_directories(ncDir);
            lf::tools::writeDatasetSetWith(ncDir.string(), lattice, false,
                                           [&](const std::string& path, const lf::tools::DatasetRequest& r) {
                                               lf::tools::NetcdfLayout layout;
                                               layout.deflate = 1;
                                               lf::tools::writeNetcdfDataset(fs::path(path).replace_extension(".nc").string(), r, layout);
                                           });
        }
        auto five = [](const fs::path& d, const char* ext) {
            std::vector<std::string> v;
            for (const char* n : {"elevation", "heatflow", "age", "crust", "mantle"}) v.push_back((d / (std::string(n) + ext)).string());
            return v;
        };
        const Measured ours = runProgram(s, five(ncDir, ".nc"));
        const int repeat = s.repeat;
        s.repeat = 1;   // the reference runs once
        const Measured ref = runProgram(s, five(textDir, ".grd"));
        s.repeat = repeat;
        report("five 1' datasets: netCDF (deflated) against text", ours, "text run:", ref, 1, 0);
    }
    return 0;
}
