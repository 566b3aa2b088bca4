// Reading a large gridded dataset: readDataGrid against a list-directed READ
// compiled with gfortran -O2 in the same run, and against reading the file's
// bytes alone; and a whole run of the program on five large datasets.
//
//   bench_datasets [--file PATH | --minutes M [--kind KIND]] [--repeat N] [--no-fortran] [--delete]
//       time the three readers on one dataset and take the peak memory of a read alone
//   bench_datasets --whole-run --minutes M [--repeat N] [--delete]
//       time a whole run of lithfill2023 (the example grid and parameters) on
//       five global datasets at M minutes of arc (the mantle as boundary
//       depths), and take its peak memory; and, in the same run, cat reading
//       the same five files to /dev/null (the target: the run at most 5 times
//       cat's time)
//   bench_datasets --read-only PATH
//       read the file once (the child whose peak memory is taken)
//
// Without --file, a global dataset of KIND (elevation, heat-flow, age, crust,
// travel-time, depth; elevation by default) at M minutes of arc (2 by
// default: 10801 x 5401 values, about 310 MB of elevation text) is generated
// once in the build directory; --delete removes what was generated at the end
// (a grid at 1 minute of arc is about 1.3 GB of elevation text, a set of five
// about 10 GB). The peak memory is the maximum resident set size of a child
// process, the same figure /usr/bin/time -v reports; the limit of a read
// alone is the values in the type they are held in plus 64 MiB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/data_grid.h"
#include "datasets/text_read_threads.h"
#include "common/run_errors.h"
#include "common/units.h"
#include "datasets/text_dataset_reader.h"
#include "child_process.h"
#include "lib/dataset_generator.h"

#ifndef LF_FORTRAN_READ_GRID
#define LF_FORTRAN_READ_GRID ""
#endif

namespace {

using Clock = std::chrono::steady_clock;
using bench::runChild;
using bench::selfPath;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// readDataGrid on unit 3 connected to path.
lf::DataGrid readWithProgram(const std::string& path) {
    lf::Units io;
    lf::RunEnvironment env;
    env.fortVars["FORT3"] = path;
    lf::initUnits(io, env);
    lf::DataGrid g = lf::readDataGrid(io, 3);
    lf::closeAll(io);
    return g;
}

double sumOf(const lf::DataGrid& g) {
    double sum = 0;
    for (std::size_t i = 0; i < g.count(); ++i) sum += g.valueAt(i);
    return sum;
}

// The file's bytes, in blocks of the size the units read.
std::size_t readBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    std::vector<char> buf(1u << 20);
    std::size_t total = 0;
    for (;;) {
        const ssize_t k = ::read(fd, buf.data(), buf.size());
        if (k <= 0) break;
        total += static_cast<std::size_t>(k);
    }
    ::close(fd);
    return total;
}

const char* typeName(lf::ValueType t) {
    switch (t) {
    case lf::ValueType::Float32: return "float";
    case lf::ValueType::Int16: return "16-bit integer";
    case lf::ValueType::Float64: break;
    }
    return "double";
}

double mib(double bytes) { return bytes / (1024.0 * 1024.0); }

// A whole run of the program on five global datasets at the given spacing,
// with the example grid and parameters; the four pauses are answered.
int wholeRun(double minutes, int repeat, bool remove) {
    namespace fs = std::filesystem;
    char name[64];
    std::snprintf(name, sizeof name, "run_%gmin", minutes);
    const fs::path dir = fs::path(LF_BINARY_DIR) / "bench-data" / name;
    fs::create_directories(dir);
    const double spacing = minutes / 60.0;
    using lf::tools::DatasetKind;
    auto at = [&](DatasetKind k) { return (dir / lf::tools::datasetFileName(k)).string(); };
    lf::tools::DatasetSetFiles files{at(DatasetKind::Elevation), at(DatasetKind::HeatFlow),
                                     at(DatasetKind::SeafloorAge), at(DatasetKind::CrustalThickness),
                                     at(DatasetKind::MantleBoundaryDepth)};
    if (!fs::exists(dir / "complete")) {   // generated once, then kept until --delete
        const auto t0 = Clock::now();
        files = lf::tools::writeDatasetSet(dir.string(), -180, 180, -90, 90, spacing, true);
        ::sync();   // so that writing them back to disk does not share the timed run
        std::printf("five datasets at %g minutes of arc generated in %.1f s in %s\n", minutes,
                    seconds(t0, Clock::now()), dir.c_str());
        std::ofstream(dir / "complete") << "\n";
    }
    std::uintmax_t total = 0;
    for (const std::string* f : {&files.elevation, &files.heatFlow, &files.seafloorAge, &files.crustalThickness,
                                 &files.mantle}) {
        total += fs::file_size(*f);
        readBytes(*f);   // into the page cache, as far as it holds them
    }
    std::printf("text: %.0f MB in all\n", static_cast<double>(total) / 1e6);
    const std::string exe = std::string(LF_BINARY_DIR) + "/lithfill2023";
    const std::string src = LF_SOURCE_DIR;
    const std::vector<std::string> argv = {exe,
                                           (dir / "run.log").string(),
                                           src + "/examples/earth.params",
                                           src + "/examples/global.feg",
                                           files.elevation,
                                           files.heatFlow,
                                           files.seafloorAge,
                                           files.crustalThickness,
                                           files.mantle,
                                           (dir / "filled.feg").string()};
    double t = 1e30;
    long peak = 0;
    int st = 0;
    for (int k = 0; k < repeat && st == 0; ++k) {
        long rss = 0;
        std::string out;
        const auto t1 = Clock::now();
        st = runChild(argv, rss, &out, "\n\n\n\n");
        t = std::min(t, seconds(t1, Clock::now()));
        peak = std::max(peak, rss);
    }
    std::printf("whole run: %.2f s (best of %d), peak memory %.0f MiB, exit %d, %zu threads may read\n", t, repeat,
                mib(static_cast<double>(peak)), st, lf::bulkReadThreads());

    // cat reading the same files from the page cache, its output discarded.
    double tCat = 1e30;
    for (int k = 0; k < repeat; ++k) {
        lf::sys::ChildRun cat;
        cat.program = "cat";
        cat.args = {"cat", files.elevation, files.heatFlow, files.seafloorAge, files.crustalThickness, files.mantle};
        cat.environment = lf::sys::currentEnvironment();
        cat.stdoutFile = "/dev/null";
        const auto t1 = Clock::now();
        const lf::sys::ChildEnd end = lf::sys::runChild(cat);
        tCat = std::min(tCat, seconds(t1, Clock::now()));
        if (end.how != lf::sys::ChildEnd::How::Exited || end.code != 0) std::printf("cat failed\n");
    }
    std::printf("cat of the five files: %.2f s (best of %d); whole run / cat: %.1f (target at most 5)\n", tCat, repeat,
                t / tCat);
    if (remove) fs::remove_all(dir);
    return st == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string file;
    int repeat = 3;
    double minutes = 2;
    bool fortranToo = true, remove = false, whole = false;
    lf::tools::DatasetKind kind = lf::tools::DatasetKind::Elevation;
    std::string kindText = "elevation";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--read-only" && i + 1 < argc) {
            try {
                const lf::DataGrid g = readWithProgram(argv[i + 1]);
                std::printf("%zu values held as %s, sum %.17g\n", g.count(), typeName(g.values.type), sumOf(g));
            } catch (const lf::IoError& e) {
                std::fprintf(stderr, "%s\n", lf::describe(e).c_str());
                return 2;
            }
            return 0;
        }
        if (a == "--file" && i + 1 < argc) {
            file = argv[++i];
        } else if (a == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--minutes" && i + 1 < argc) {
            minutes = std::atof(argv[++i]);
        } else if (a == "--kind" && i + 1 < argc && lf::tools::datasetKindNamed(argv[i + 1], kind)) {
            kindText = argv[++i];
        } else if (a == "--no-fortran") {
            fortranToo = false;
        } else if (a == "--delete") {
            remove = true;
        } else if (a == "--whole-run") {
            whole = true;
        } else {
            std::fprintf(stderr,
                         "usage: bench_datasets [--file PATH | --minutes M [--kind KIND]] [--repeat N] [--no-fortran] "
                         "[--delete]\n       bench_datasets --whole-run --minutes M [--repeat N] [--delete]\n"
                         "       bench_datasets --read-only PATH\n");
            return 2;
        }
    }
    if (!(minutes > 0)) {
        std::fprintf(stderr, "bench_datasets: --minutes needs a positive number\n");
        return 2;
    }
    if (whole) return wholeRun(minutes, repeat, remove);

    bool generated = false;
    if (file.empty()) {
        const std::filesystem::path dir = std::filesystem::path(LF_BINARY_DIR) / "bench-data";
        char name[64];
        std::snprintf(name, sizeof name, "%s_%gmin.grd", kindText.c_str(), minutes);
        file = (dir / name).string();
        if (!std::filesystem::exists(file)) {
            std::filesystem::create_directories(dir);
            lf::tools::DatasetRequest r;
            r.kind = kind;
            r.dLon = r.dLat = minutes / 60.0;
            std::printf("generating %s ...\n", file.c_str());
            const auto t0 = Clock::now();
            lf::tools::writeDataset(file, r);
            std::printf("generated in %.2f s\n", seconds(t0, Clock::now()));
            generated = true;
        }
    }
    const double mb = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    std::printf("file: %s (%.1f MB)\n", file.c_str(), mb);
    readBytes(file);   // into the page cache, so that every reader finds it there

    double tBytes = 1e30, tProgram = 1e30, tOneThread = 1e30, sum = 0;
    std::size_t n = 0;
    lf::ValueType type = lf::ValueType::Float64;
    const std::size_t threads = lf::bulkReadThreads();
    for (int k = 0; k < repeat; ++k) {
        if (threads > 1) {   // the same read on one thread, for comparison
            lf::setBulkReadThreads(1);
            const auto t1 = Clock::now();
            const lf::DataGrid g = readWithProgram(file);
            tOneThread = std::min(tOneThread, seconds(t1, Clock::now()));
            lf::setBulkReadThreads(0);
        }
        auto t0 = Clock::now();
        readBytes(file);
        tBytes = std::min(tBytes, seconds(t0, Clock::now()));
        t0 = Clock::now();
        try {
            const lf::DataGrid g = readWithProgram(file);
            tProgram = std::min(tProgram, seconds(t0, Clock::now()));
            n = g.count();
            type = g.values.type;
            sum = sumOf(g);
        } catch (const lf::IoError& e) {
            std::fprintf(stderr, "%s\n", lf::describe(e).c_str());
            return 1;
        }
    }
    std::printf("values: %zu held as %s, sum %.17g\n", n, typeName(type), sum);
    std::printf("(c) bytes alone:       %8.3f s  %8.0f MB/s\n", tBytes, mb / tBytes);
    std::printf("(a) readDataGrid:      %8.3f s  %8.0f MB/s  (best of %d, %zu threads)\n", tProgram, mb / tProgram,
                repeat, threads);
    if (threads > 1)
        std::printf("    on one thread:     %8.3f s  %8.0f MB/s  (parallel pieces gain %.2fx)\n", tOneThread,
                    mb / tOneThread, tOneThread / tProgram);

    const std::string fortran = LF_FORTRAN_READ_GRID;
    if (!fortranToo) {
        std::printf("(b) gfortran READ:     left out (--no-fortran)\n");
    } else if (!fortran.empty() && std::filesystem::exists(fortran)) {
        long rss = 0;
        std::string out;
        const auto t0 = Clock::now();
        const int st = runChild({fortran, file}, rss, &out);
        const double tFortran = seconds(t0, Clock::now());
        std::printf("(b) gfortran READ:     %8.3f s  %8.0f MB/s  (exit %d: %s; peak memory %.0f MiB)\n", tFortran,
                    mb / tFortran, st, out.substr(0, out.find('\n')).c_str(), mib(static_cast<double>(rss)));
        std::printf("ratio gfortran / readDataGrid: %.1f on %zu threads (target at least 40 on 15, 20 on 2)\n",
                    tFortran / tProgram, threads);
    } else {
        std::printf("(b) gfortran READ:     not built (no gfortran)\n");
    }
    std::printf("ratio readDataGrid / bytes alone: %.1f\n", tProgram / tBytes);

    long rss = 0;
    std::string childOut;
    const auto tc = Clock::now();
    const int st = runChild({selfPath(), "--read-only", file}, rss, &childOut);
    const double tChild = seconds(tc, Clock::now());
    const double arrayMiB = mib(static_cast<double>(n * lf::bytesPerValue(type)));
    const double rssMiB = mib(static_cast<double>(rss));
    std::printf("peak memory of a read alone: %.1f MiB = values as %s %.1f MiB + %.1f MiB (limit +64 MiB: %s; exit %d; "
                "%.2f s in all)\n",
                rssMiB, typeName(type), arrayMiB, rssMiB - arrayMiB, rssMiB - arrayMiB <= 64.0 ? "met" : "NOT MET", st,
                tChild);
    if (remove && generated) std::filesystem::remove(file);
    return 0;
}
