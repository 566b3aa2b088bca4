// Reading a chunked, deflated netCDF-4 variable on every core: the chunk
// reader (direct chunk reads on one thread, inflating on the others) against
// the netCDF library's one-thread read of the same variable.
//
//   bench_chunks [--threads N] [--repeat N] [--grid 1m|30s] [--dir DIR]
//       the whole variable of a global grid of 16-bit integers (1': 21600 x
//       10800, 30": 43200 x 21600) in 512 x 512 chunks, shuffled and deflated
//       at level 3; the file is generated once in DIR (default /tmp). Prints
//       the library's read, the chunk reader's whole read, its fetching of the
//       stored bytes alone, and the peak memory of each read in a child.
//   bench_chunks --peak library|whole|stream PATH THREADS
//       one read in this process (for the peak memory): the library's, the
//       chunk reader's into a whole array, or the chunk reader's handing
//       chunks to a sink that only sums them.
//
// Run it under taskset (taskset -c 0,1 bench_chunks --threads 2) for fewer
// cores; the default thread count is the cores the process may use.
#include <hdf5.h>
#include <netcdf.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "datasets/chunk_pipeline.h"
#include "datasets/chunked_variable.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

bool ok(int status, const char* what) {
    if (status == NC_NOERR) return true;
    std::fprintf(stderr, "bench_chunks: %s: %s\n", what, nc_strerror(status));
    return false;
}

// An elevation-like field in metres: a few long waves, ridges and a little
// noise, so that deflate compresses it about as much as real relief.
short elevation(std::size_t row, std::size_t col, std::size_t rows, std::size_t cols) {
    const double lon = 2.0 * M_PI * static_cast<double>(col) / static_cast<double>(cols);
    const double lat = M_PI * (static_cast<double>(row) / static_cast<double>(rows) - 0.5);
    double z = -2500.0 + 3000.0 * std::sin(3.0 * lon) * std::cos(2.0 * lat) + 1500.0 * std::sin(17.0 * lon + 5.0 * lat) +
               400.0 * std::cos(91.0 * lon) * std::sin(67.0 * lat) + 120.0 * std::sin(613.0 * lon + 401.0 * lat);
    std::uint64_t h = row * 0x9E3779B97F4A7C15u ^ col * 0xC2B2AE3D27D4EB4Fu;
    h ^= h >> 29;
    z += static_cast<double>(h % 41) - 20.0;
    return static_cast<short>(std::lround(z));
}

// Writes z(lat, lon) a band of chunk rows at a time.
bool writeGrid(const std::string& path, std::size_t rows, std::size_t cols) {
    const std::string part = path + ".part";
    int nc = -1, dims[2], var = -1;
    if (!ok(nc_create(part.c_str(), NC_NETCDF4 | NC_CLOBBER, &nc), "create")) return false;
    const std::size_t chunks[2] = {512, 512};
    bool good = ok(nc_def_dim(nc, "lat", rows, &dims[0]), "dim") && ok(nc_def_dim(nc, "lon", cols, &dims[1]), "dim") &&
                ok(nc_def_var(nc, "z", NC_SHORT, 2, dims, &var), "var") &&
                ok(nc_def_var_chunking(nc, var, NC_CHUNKED, chunks), "chunking") &&
                ok(nc_def_var_deflate(nc, var, 1, 1, 3), "deflate") && ok(nc_enddef(nc), "enddef");
    std::vector<short> band;
    for (std::size_t r0 = 0; good && r0 < rows; r0 += 512) {
        const std::size_t n = std::min<std::size_t>(512, rows - r0);
        band.resize(n * cols);
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c < cols; ++c) band[r * cols + c] = elevation(r0 + r, c, rows, cols);
        const std::size_t start[2] = {r0, 0}, count[2] = {n, cols};
        good = ok(nc_put_vara_short(nc, var, start, count, band.data()), "write");
    }
    good = ok(nc_close(nc), "close") && good;
    if (good) fs::rename(part, path);
    return good;
}

bool libraryRead(const std::string& path, short* dst) {
    int nc = -1, var = -1;
    if (!ok(nc_open(path.c_str(), NC_NOWRITE, &nc), "open")) return false;
    const bool good = ok(nc_inq_varid(nc, "z", &var), "varid") && ok(nc_get_var_short(nc, var, dst), "read");
    nc_close(nc);
    return good;
}

// The stored bytes of every chunk fetched with direct chunk reads on one
// thread, nothing decoded: the fetching thread's share of the work.
double fetchOnly(const lf::ChunkedVariable& v, std::size_t& storedBytes) {
    const auto t0 = Clock::now();
    const hid_t f = H5Fopen(v.path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t d = H5Dopen2(f, v.dataset.c_str(), H5P_DEFAULT);
    std::vector<unsigned char> buf;
    storedBytes = 0;
    for (const lf::ChunkCoord& c : lf::allChunks(v)) {
        const hsize_t offset[2] = {c.row * v.chunkRows, c.col * v.chunkCols};
        hsize_t n = 0;
        H5Dget_chunk_storage_size(d, offset, &n);
        buf.resize(n);
        std::uint32_t mask = 0;
        H5Dread_chunk(d, H5P_DEFAULT, offset, &mask, buf.data());
        storedBytes += n;
    }
    H5Dclose(d);
    H5Fclose(f);
    return seconds(t0, Clock::now());
}

// Every chunk decoded and handed to a sink that sums its values: the
// fetching and decoding without placing the values anywhere.
long long sumChunks(const lf::ChunkedVariable& v, unsigned threads) {
    std::atomic<long long> sum = 0;
    const std::vector<lf::ChunkCoord> all = lf::allChunks(v);
    lf::decodeChunks(v, all, threads, [&](const lf::DecodedChunk& d) {
        long long s = 0;
        const auto* z = static_cast<const short*>(d.values);
        for (std::size_t r = 0; r < d.rows; ++r)
            for (std::size_t c = 0; c < d.cols; ++c) s += z[r * d.rowStride + c];
        sum += s;
    });
    return sum.load();
}

int peakRun(const std::string& mode, const std::string& path, unsigned threads) {
    const std::optional<lf::ChunkedVariable> v = lf::probeChunkedVariable(path, "z");
    if (!v) return 2;
    if (mode == "library") {
        std::vector<short> out(v->rows * v->cols);
        return libraryRead(path, out.data()) ? 0 : 2;
    }
    if (mode == "whole") {
        std::vector<short> out(v->rows * v->cols);
        lf::decodeWholeVariable(*v, threads, std::as_writable_bytes(std::span(out)));
        return 0;
    }
    std::printf("%lld\n", sumChunks(*v, threads));
    return 0;
}

double peakMiB(const std::string& mode, const std::string& path, unsigned threads) {
    long rss = 0;
    std::string out;
    const int status = bench::runChild({bench::selfPath(), "--peak", mode, path, std::to_string(threads)}, rss, &out);
    return status == 0 ? static_cast<double>(rss) / (1024.0 * 1024.0) : -1.0;
}

} // namespace

int main(int argc, char** argv) {
    unsigned threads = usableCores();
    int repeat = 3;
    std::string grid = "1m", dir = "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--peak" && i + 3 < argc) return peakRun(argv[i + 1], argv[i + 2], static_cast<unsigned>(std::atoi(argv[i + 3])));
        if (a == "--threads" && i + 1 < argc) threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--grid" && i + 1 < argc) grid = argv[++i];
        else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_chunks [--threads N] [--repeat N] [--grid 1m|30s] [--dir DIR]\n");
            return 2;
        }
    }
    const std::size_t cols = grid == "30s" ? 43200 : 21600, rows = cols / 2;
    const std::string path = (fs::path(dir) / ("lf-bench-chunks-" + grid + ".nc")).string();
    if (!fs::exists(path)) {
        std::printf("writing %s (%zu x %zu int16, 512 x 512 chunks, shuffle, deflate 3) ...\n", path.c_str(), cols, rows);
        const auto t0 = Clock::now();
        if (!writeGrid(path, rows, cols)) return 2;
        std::printf("  written in %.1f s\n", seconds(t0, Clock::now()));
    }
    const std::optional<lf::ChunkedVariable> v = lf::probeChunkedVariable(path, "z");
    if (!v || !v->decodable) {
        std::fprintf(stderr, "bench_chunks: %s is not a chunked variable decoded here\n", path.c_str());
        return 2;
    }
    std::printf("%s: %zu x %zu, %zu chunks, file %.1f MB, values %.1f MB; %u threads of %u usable cores\n",
                path.c_str(), v->cols, v->rows, v->chunkCount(), static_cast<double>(v->fileSize) / 1e6,
                static_cast<double>(v->rows * v->cols * 2) / 1e6, threads, usableCores());

    // The peaks first: a child forked from a process holding the arrays
    // below would count their pages in its own peak.
    const double peakLibrary = peakMiB("library", path, threads), peakWhole = peakMiB("whole", path, threads),
                 peakStream = peakMiB("stream", path, threads);
    std::vector<short> reference(v->rows * v->cols), ours(v->rows * v->cols);
    std::memset(reference.data(), 0, reference.size() * 2);   // both reads write into touched pages
    std::memset(ours.data(), 1, ours.size() * 2);
    double lib = 1e30, whole = 1e30, one = 1e30, fetch = 1e30, summed = 1e30;
    std::size_t stored = 0;
    for (int k = 0; k < repeat; ++k) {
        auto t0 = Clock::now();
        if (!libraryRead(path, reference.data())) return 2;
        lib = std::min(lib, seconds(t0, Clock::now()));
        t0 = Clock::now();
        lf::decodeWholeVariable(*v, threads, std::as_writable_bytes(std::span(ours)));
        whole = std::min(whole, seconds(t0, Clock::now()));
        fetch = std::min(fetch, fetchOnly(*v, stored));
        t0 = Clock::now();
        sumChunks(*v, threads);
        summed = std::min(summed, seconds(t0, Clock::now()));
    }
    const auto t0 = Clock::now();
    lf::decodeWholeVariable(*v, 1, std::as_writable_bytes(std::span(ours)));
    one = seconds(t0, Clock::now());
    if (ours != reference) {
        std::fprintf(stderr, "bench_chunks: the chunk reader's values differ from the library's\n");
        return 1;
    }
    std::printf("library nc_get_var_short, one thread     %8.3f s\n", lib);
    std::printf("chunk reader, whole variable, %2u threads %8.3f s   %.1fx the library\n", threads, whole, lib / whole);
    std::printf("chunk reader, whole variable, 1 thread   %8.3f s   %.1fx the library\n", one, lib / one);
    std::printf("chunk reader, every chunk to a summing sink %6.3f s\n", summed);
    std::printf("direct chunk reads alone (%.1f MB stored) %8.3f s\n", static_cast<double>(stored) / 1e6, fetch);
    std::printf("peak memory: library %.0f MiB, chunk reader whole %.0f MiB, chunk reader to a summing sink %.0f MiB\n",
                peakLibrary, peakWhole, peakStream);
    std::printf("values identical to the library's: yes (best of %d)\n", repeat);
    return 0;
}
