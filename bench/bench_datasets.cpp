// Reading a large gridded dataset: readDataGrid against a list-directed READ
// compiled with gfortran -O2, and against reading the file's bytes alone.
//
//   bench_datasets [--file PATH] [--repeat N]   time the three readers
//   bench_datasets --read-only PATH             read the file once (for peak memory)
//
// Without --file, a global elevation grid at 2 minutes of arc (10801 x 5401
// values, about 310 MB of text) is generated once in the build directory.
// The peak memory is the maximum resident set size of a child process that
// only reads the file, the same figure /usr/bin/time -v reports; the limit is
// the value array plus 64 MiB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/free_format_bulk_threads.h"
#include "common/run_errors.h"
#include "common/units.h"
#include "datasets/dataset_reader.h"
#include "lib/dataset_generator.h"

#ifndef LF_FORTRAN_READ_GRID
#define LF_FORTRAN_READ_GRID ""
#endif

namespace {

using Clock = std::chrono::steady_clock;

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

// Runs argv as a child; returns its exit status and its maximum resident set in bytes.
int runChild(const std::vector<std::string>& argv, long& maxRssBytes, std::string* out = nullptr) {
    int pipeFd[2] = {-1, -1};
    if (out && ::pipe(pipeFd) != 0) return -1;
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (out) {
            ::dup2(pipeFd[1], 1);
            ::close(pipeFd[0]);
            ::close(pipeFd[1]);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (out) {
        ::close(pipeFd[1]);
        char b[4096];
        ssize_t k;
        while ((k = ::read(pipeFd[0], b, sizeof b)) > 0) out->append(b, static_cast<std::size_t>(k));
        ::close(pipeFd[0]);
    }
    int status = 0;
    struct rusage ru {};
    if (::wait4(pid, &status, 0, &ru) < 0) return -1;
    maxRssBytes = ru.ru_maxrss * 1024L;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string selfPath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

} // namespace

int main(int argc, char** argv) {
    std::string file;
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--read-only" && i + 1 < argc) {
            try {
                const lf::DataGrid g = readWithProgram(argv[i + 1]);
                std::printf("%zu values, sum %.17g\n", g.count(), sumOf(g));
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
        } else {
            std::fprintf(stderr, "usage: bench_datasets [--file PATH] [--repeat N] | --read-only PATH\n");
            return 2;
        }
    }

    if (file.empty()) {
        const std::filesystem::path dir = std::filesystem::path(LF_BINARY_DIR) / "bench-data";
        file = (dir / "elevation_2min.grd").string();
        if (!std::filesystem::exists(file)) {
            std::filesystem::create_directories(dir);
            lf::tools::DatasetRequest r;
            r.kind = lf::tools::DatasetKind::Elevation;
            r.dLon = r.dLat = 1.0 / 30.0;   // 2 minutes of arc
            std::printf("generating %s ...\n", file.c_str());
            const auto t0 = Clock::now();
            lf::tools::writeDataset(file, r);
            std::printf("generated in %.2f s\n", seconds(t0, Clock::now()));
        }
    }
    const double mb = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    std::printf("file: %s (%.1f MB)\n", file.c_str(), mb);
    readBytes(file);   // into the page cache, so that every reader finds it there

    double tBytes = 1e30, tProgram = 1e30, tOneThread = 1e30, sum = 0;
    std::size_t n = 0;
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
            sum = sumOf(g);
        } catch (const lf::IoError& e) {
            std::fprintf(stderr, "%s\n", lf::describe(e).c_str());
            return 1;
        }
    }
    std::printf("values: %zu, sum %.17g\n", n, sum);
    std::printf("(c) bytes alone:       %8.3f s  %8.0f MB/s\n", tBytes, mb / tBytes);
    std::printf("(a) readDataGrid:      %8.3f s  %8.0f MB/s  (best of %d, %zu threads)\n", tProgram, mb / tProgram,
                repeat, threads);
    if (threads > 1)
        std::printf("    on one thread:     %8.3f s  %8.0f MB/s  (parallel pieces gain %.2fx)\n", tOneThread,
                    mb / tOneThread, tOneThread / tProgram);

    const std::string fortran = LF_FORTRAN_READ_GRID;
    if (!fortran.empty() && std::filesystem::exists(fortran)) {
        long rss = 0;
        std::string out;
        const auto t0 = Clock::now();
        const int st = runChild({fortran, file}, rss, &out);
        const double tFortran = seconds(t0, Clock::now());
        std::printf("(b) gfortran READ:     %8.3f s  %8.0f MB/s  (exit %d: %s)\n", tFortran, mb / tFortran, st,
                    out.substr(0, out.find('\n')).c_str());
        std::printf("ratio gfortran / readDataGrid: %.1f (target at least 20)\n", tFortran / tProgram);
    } else {
        std::printf("(b) gfortran READ:     not built (no gfortran)\n");
    }
    std::printf("ratio readDataGrid / bytes alone: %.1f\n", tProgram / tBytes);

    long rss = 0;
    std::string childOut;
    const int st = runChild({selfPath(), "--read-only", file}, rss, &childOut);
    const double arrayMiB = static_cast<double>(n) * 8.0 / (1024.0 * 1024.0);
    const double rssMiB = static_cast<double>(rss) / (1024.0 * 1024.0);
    std::printf("peak memory of a read alone: %.1f MiB = array %.1f MiB + %.1f MiB (limit +64 MiB: %s; exit %d)\n",
                rssMiB, arrayMiB, rssMiB - arrayMiB, rssMiB - arrayMiB <= 64.0 ? "met" : "NOT MET", st);
    return 0;
}
