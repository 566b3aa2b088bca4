// Writes a large global elevation dataset as a chunked, deflated netCDF-4
// file, fast: for the benchmarks of large netCDF datasets.
//
//   make_chunked_elevation --out FILE [--cells-per-degree N] [--chunk C]
//                          [--texture M] [--level L] [--threads T]
//
// The grid is cell-registered over the whole globe: N x 360 columns and
// N x 180 rows of 16-bit integers (metres) at the centres of the cells,
// lon = -180 + (j + 0.5) / N, lat = -90 + (i + 0.5) / N, rows from the south
// (the default N = 240 is the 15" grid: 86400 x 43200 values). The values are
// a smooth relief of oceans and mountains plus a deterministic pseudo-random
// texture of +-M metres (default 40), so that the chunks do not compress to
// nothing (about 52 % of the raw values at the defaults, 3.9 GB). Chunks are
// C x C (default 512), shuffled (the low bytes of the values, then the high
// ones, which the slow relief leaves almost alike) and deflated at level L
// (default 6), as the netCDF library itself writes them.
//
// The netCDF library defines the file (dimensions, coordinate variables with
// their units, the variable z with its chunking, filters and _FillValue, the
// global node_offset = 1); the chunks are then compressed on T threads
// (default: every usable processor) and written whole, in order, on one
// thread through the HDF5 library's direct chunk write. The file is written
// beside its name and takes that name only when complete; at the end some
// chunks are read back through the netCDF library and compared with the
// values generated.
#include <hdf5.h>
#include <netcdf.h>
#if LF_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "sys/atomic_file.h"
#include "sys/worker_pool.h"

namespace {

constexpr short fillValue = -32768;

struct Grid {
    long perDegree = 240;
    long chunk = 512;
    int texture = 40;
    long columns() const { return 360 * perDegree; }
    long rows() const { return 180 * perDegree; }
    long chunkRows() const { return (rows() + chunk - 1) / chunk; }
    long chunkColumns() const { return (columns() + chunk - 1) / chunk; }
    long chunks() const { return chunkRows() * chunkColumns(); }
    double lon(long j) const { return -180.0 + (static_cast<double>(j) + 0.5) / static_cast<double>(perDegree); }
    double lat(long i) const { return -90.0 + (static_cast<double>(i) + 0.5) / static_cast<double>(perDegree); }
};

std::uint64_t mix(std::uint64_t x) {   // splitmix64's finaliser
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The relief is a sum of products of a function of longitude and one of
// latitude, so that a chunk needs only its columns' and rows' terms.
constexpr int terms = 4;
constexpr double amplitude[terms] = {2600, 1700, 1200, 700};
constexpr double lonWaves[terms] = {2, 7, 13, 29};
constexpr double latWaves[terms] = {3, 5, 11, 23};
constexpr double seaLevelShift = -1400;

struct Relief {
    std::vector<double> lonSin, lonCos;   // [term * columns + j]
    explicit Relief(const Grid& g) {
        const auto n = static_cast<std::size_t>(g.columns());
        lonSin.resize(terms * n), lonCos.resize(terms * n);
        for (int t = 0; t < terms; ++t)
            for (std::size_t j = 0; j < n; ++j) {
                const double a = lonWaves[t] * g.lon(static_cast<long>(j)) * std::numbers::pi / 180.0;
                lonSin[static_cast<std::size_t>(t) * n + j] = std::sin(a);
                lonCos[static_cast<std::size_t>(t) * n + j] = std::cos(a);
            }
    }
};

// The values of chunk (ci, cj), C x C with the cells outside the grid at the fill value.
void chunkValues(const Grid& g, const Relief& r, long ci, long cj, std::vector<short>& out) {
    const long c = g.chunk, n = g.columns();
    out.assign(static_cast<std::size_t>(c * c), fillValue);
    const long i1 = std::min(g.rows(), (ci + 1) * c), j0 = cj * c, j1 = std::min(n, (cj + 1) * c);
    for (long i = ci * c; i < i1; ++i) {
        double latSin[terms], latCos[terms];
        for (int t = 0; t < terms; ++t) {
            const double a = latWaves[t] * g.lat(i) * std::numbers::pi / 180.0;
            latSin[t] = std::sin(a), latCos[t] = std::cos(a);
        }
        short* row = out.data() + (i - ci * c) * c;
        for (long j = j0; j < j1; ++j) {
            double v = seaLevelShift;
            for (int t = 0; t < terms; ++t) {
                const auto k = static_cast<std::size_t>(t * n + j);
                v += amplitude[t] * (t % 2 == 0 ? r.lonSin[k] * latCos[t] : r.lonCos[k] * latSin[t] + r.lonSin[k] * latCos[t]);
            }
            const std::uint64_t h = mix(static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(n) + static_cast<std::uint64_t>(j));
            const long texture = static_cast<long>(h % static_cast<std::uint64_t>(2 * g.texture + 1)) - g.texture;
            row[j - j0] = static_cast<short>(std::clamp(std::lround(v) + texture, -11000L, 9000L));
        }
    }
}

// The shuffle filter's order: the first bytes of every value, then the second ones.
const std::vector<unsigned char>& shuffled(const std::vector<short>& values) {
    thread_local std::vector<unsigned char> bytes;
    bytes.resize(values.size() * 2);
    const auto* raw = reinterpret_cast<const unsigned char*>(values.data());
    for (std::size_t k = 0; k < values.size(); ++k) {
        bytes[k] = raw[2 * k];
        bytes[values.size() + k] = raw[2 * k + 1];
    }
    return bytes;
}

struct Deflater {
#if LF_HAVE_LIBDEFLATE
    libdeflate_compressor* c;
    explicit Deflater(int level) : c(libdeflate_alloc_compressor(level)) {
        if (!c) throw std::runtime_error("cannot start a compressor of level " + std::to_string(level));
    }
    ~Deflater() { libdeflate_free_compressor(c); }
    void operator()(const std::vector<short>& values, std::vector<unsigned char>& out) {
        const std::vector<unsigned char>& in = shuffled(values);
        const std::size_t bytes = in.size();
        out.resize(libdeflate_zlib_compress_bound(c, bytes));
        const std::size_t n = libdeflate_zlib_compress(c, in.data(), bytes, out.data(), out.size());
        if (n == 0) throw std::runtime_error("a chunk could not be compressed");
        out.resize(n);
    }
#else
    int level;
    explicit Deflater(int l) : level(l) {}
    void operator()(const std::vector<short>& values, std::vector<unsigned char>& out) {
        const std::vector<unsigned char>& in = shuffled(values);
        const auto bytes = static_cast<uLong>(in.size());
        uLongf n = compressBound(bytes);
        out.resize(n);
        if (compress2(out.data(), &n, reinterpret_cast<const Bytef*>(in.data()), bytes, level) != Z_OK)
            throw std::runtime_error("a chunk could not be compressed");
        out.resize(n);
    }
#endif
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

void nc(int status, const std::string& path, const char* doing) {
    if (status != NC_NOERR) throw std::runtime_error("cannot write " + path + " (" + doing + "): " + nc_strerror(status));
}

// Defines the file with the netCDF library and writes its coordinates.
void defineFile(const std::string& path, const std::string& name, const Grid& g, int level) {
    int id = -1, dims[2], latVar, lonVar, z;
    nc(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &id), name, "creating it");
    const auto defined = [&](int status, const char* doing) {
        if (status != NC_NOERR) nc_close(id);
        nc(status, name, doing);
    };
    defined(nc_def_dim(id, "lat", static_cast<std::size_t>(g.rows()), &dims[0]), "defining a dimension");
    defined(nc_def_dim(id, "lon", static_cast<std::size_t>(g.columns()), &dims[1]), "defining a dimension");
    defined(nc_def_var(id, "lat", NC_DOUBLE, 1, &dims[0], &latVar), "defining a coordinate");
    defined(nc_def_var(id, "lon", NC_DOUBLE, 1, &dims[1], &lonVar), "defining a coordinate");
    defined(nc_put_att_text(id, latVar, "units", 13, "degrees_north"), "units");
    defined(nc_put_att_text(id, lonVar, "units", 12, "degrees_east"), "units");
    defined(nc_def_var(id, "z", NC_SHORT, 2, dims, &z), "defining the variable");
    const std::size_t chunks[2] = {static_cast<std::size_t>(g.chunk), static_cast<std::size_t>(g.chunk)};
    defined(nc_def_var_chunking(id, z, NC_CHUNKED, chunks), "chunking");
    defined(nc_def_var_deflate(id, z, 1, 1, level), "shuffling and deflating");
    defined(nc_put_att_text(id, z, "units", 1, "m"), "units");
    defined(nc_put_att_short(id, z, "_FillValue", NC_SHORT, 1, &fillValue), "_FillValue");
    const double one = 1;
    defined(nc_put_att_double(id, NC_GLOBAL, "node_offset", NC_DOUBLE, 1, &one), "node_offset");
    defined(nc_enddef(id), "ending the definitions");
    std::vector<double> lat(static_cast<std::size_t>(g.rows())), lon(static_cast<std::size_t>(g.columns()));
    for (std::size_t i = 0; i < lat.size(); ++i) lat[i] = g.lat(static_cast<long>(i));
    for (std::size_t j = 0; j < lon.size(); ++j) lon[j] = g.lon(static_cast<long>(j));
    defined(nc_put_var_double(id, latVar, lat.data()), "writing a coordinate");
    defined(nc_put_var_double(id, lonVar, lon.data()), "writing a coordinate");
    nc(nc_close(id), name, "closing it");
}

// Chunks compressed by the workers, taken in order by the writer; a worker
// stays at most `window` chunks ahead of the writer.
struct Pipeline {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::vector<unsigned char>> slots;
    std::vector<char> ready;
    long written = 0;
    bool failed = false;
    std::atomic<long> next{0};
    explicit Pipeline(std::size_t window) : slots(window), ready(window, 0) {}
    void fail() {
        {
            const std::lock_guard<std::mutex> l(m);
            failed = true;
        }
        cv.notify_all();
    }
};

void compressChunks(const Grid& g, const Relief& r, int level, Pipeline& p) {
    try {
        Deflater deflate(level);
        std::vector<short> values;
        std::vector<unsigned char> bytes;
        const auto window = static_cast<long>(p.slots.size());
        for (long k; (k = p.next.fetch_add(1)) < g.chunks();) {
            {
                std::unique_lock<std::mutex> l(p.m);
                p.cv.wait(l, [&] { return p.failed || k < p.written + window; });
                if (p.failed) return;
            }
            chunkValues(g, r, k / g.chunkColumns(), k % g.chunkColumns(), values);
            deflate(values, bytes);
            {
                const std::lock_guard<std::mutex> l(p.m);
                const auto s = static_cast<std::size_t>(k % window);
                p.slots[s].swap(bytes);
                p.ready[s] = 1;
            }
            p.cv.notify_all();
        }
    } catch (...) {
        p.fail();
        throw;
    }
}

struct Hdf5File {
    hid_t file = -1, z = -1;
    ~Hdf5File() {
        if (z >= 0) H5Dclose(z);
        if (file >= 0) H5Fclose(file);
    }
};

// Writes every chunk of the variable z; returns the bytes of the chunks.
std::uint64_t writeChunks(const std::string& path, const std::string& name, const Grid& g, int level, std::size_t threads) {
    Hdf5File h;
    h.file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    if (h.file < 0) throw std::runtime_error("cannot open " + name + " again with the HDF5 library");
    h.z = H5Dopen2(h.file, "z", H5P_DEFAULT);
    if (h.z < 0) throw std::runtime_error("cannot open the variable z of " + name + " with the HDF5 library");
    const Relief relief(g);
    Pipeline p(std::max<std::size_t>(8, 4 * threads));
    lf::sys::WorkerPool pool;
    const std::size_t workers =
        threads > 1 ? pool.start(threads - 1, [&](std::size_t) { compressChunks(g, relief, level, p); }) : 0;
    std::uint64_t total = 0;
    try {
        Deflater deflate(level);   // for a writer without workers
        std::vector<short> values;
        std::vector<unsigned char> bytes;
        const auto window = static_cast<long>(p.slots.size());
        for (long k = 0; k < g.chunks(); ++k) {
            const long ci = k / g.chunkColumns(), cj = k % g.chunkColumns();
            if (workers == 0) {
                chunkValues(g, relief, ci, cj, values);
                deflate(values, bytes);
            } else {
                std::unique_lock<std::mutex> l(p.m);
                const auto s = static_cast<std::size_t>(k % window);
                p.cv.wait(l, [&] { return p.failed || p.ready[s] != 0; });
                if (p.failed) break;
                bytes.swap(p.slots[s]);
                p.ready[s] = 0;
            }
            const hsize_t offset[2] = {static_cast<hsize_t>(ci * g.chunk), static_cast<hsize_t>(cj * g.chunk)};
            if (H5Dwrite_chunk(h.z, H5P_DEFAULT, 0, offset, bytes.size(), bytes.data()) < 0)
                throw std::runtime_error("cannot write chunk " + std::to_string(ci) + ", " + std::to_string(cj) + " of " + name);
            total += bytes.size();
            {
                const std::lock_guard<std::mutex> l(p.m);
                p.written = k + 1;
            }
            p.cv.notify_all();
        }
    } catch (...) {
        p.fail();
        throw;
    }
    pool.finish();   // throws what a worker let out
    if (p.failed) throw std::runtime_error("the chunks of " + name + " were not all written");
    return total;
}

// Reads chunks back through the netCDF library (the corners, an edge and some
// taken at random) and compares them with the values generated.
int checkChunks(const std::string& path, const std::string& name, const Grid& g) {
    int id = -1, z = -1;
    nc(nc_open(path.c_str(), NC_NOWRITE, &id), name, "opening it to read it back");
    std::vector<long> picks = {0, g.chunkColumns() - 1, g.chunks() - g.chunkColumns(), g.chunks() - 1, g.chunks() / 2};
    for (std::uint64_t s = 1; picks.size() < 12; ++s) picks.push_back(static_cast<long>(mix(s) % static_cast<std::uint64_t>(g.chunks())));
    const Relief relief(g);
    std::vector<short> want, got;
    int bad = nc_inq_varid(id, "z", &z) == NC_NOERR ? 0 : 1;
    for (std::size_t q = 0; q < picks.size() && bad == 0; ++q) {
        const long ci = picks[q] / g.chunkColumns(), cj = picks[q] % g.chunkColumns();
        chunkValues(g, relief, ci, cj, want);
        const long rows = std::min(g.chunk, g.rows() - ci * g.chunk), cols = std::min(g.chunk, g.columns() - cj * g.chunk);
        const std::size_t start[2] = {static_cast<std::size_t>(ci * g.chunk), static_cast<std::size_t>(cj * g.chunk)};
        const std::size_t count[2] = {static_cast<std::size_t>(rows), static_cast<std::size_t>(cols)};
        got.assign(static_cast<std::size_t>(rows * cols), 0);
        if (nc_get_vara_short(id, z, start, count, got.data()) != NC_NOERR) {
            bad = 1;
            break;
        }
        for (long i = 0; i < rows; ++i)
            for (long j = 0; j < cols; ++j)
                if (got[static_cast<std::size_t>(i * cols + j)] != want[static_cast<std::size_t>(i * g.chunk + j)]) bad = 1;
        if (bad) std::fprintf(stderr, "make_chunked_elevation: %s: chunk %ld, %ld reads back otherwise\n", name.c_str(), ci, cj);
    }
    nc_close(id);
    return bad != 0 ? 0 : static_cast<int>(picks.size());
}

int usage() {
    std::fprintf(stderr, "usage: make_chunked_elevation --out FILE [--cells-per-degree N] [--chunk C] [--texture M]\n"
                         "                              [--level L] [--threads T]\n");
    return 2;
}

bool count(const std::string& s, long least, long most, long& v) {
    char* end = nullptr;
    v = std::strtol(s.c_str(), &end, 10);
    return end != s.c_str() && *end == '\0' && v >= least && v <= most;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    std::string out;
    Grid g;
    long level = 6, threads = static_cast<long>(lf::sys::usableProcessors()), texture = g.texture;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool more = i + 1 < a.size();
        if (a[i] == "--out" && more) out = a[++i];
        else if (a[i] == "--cells-per-degree" && more) {
            if (!count(a[++i], 1, 1200, g.perDegree)) return usage();
        } else if (a[i] == "--chunk" && more) {
            if (!count(a[++i], 16, 4096, g.chunk)) return usage();
        } else if (a[i] == "--texture" && more) {
            if (!count(a[++i], 0, 1000, texture)) return usage();
        } else if (a[i] == "--level" && more) {
            if (!count(a[++i], 1, 9, level)) return usage();
        } else if (a[i] == "--threads" && more) {
            if (!count(a[++i], 1, 1024, threads)) return usage();
        } else return usage();
    }
    if (out.empty()) return usage();
    g.texture = static_cast<int>(texture);
    const std::string name = "\"" + out + "\"";
    try {
        const auto t0 = std::chrono::steady_clock::now();
        lf::sys::AtomicFile file;
        std::string why;
        if (!lf::sys::openAtomic(file, out, why)) throw std::runtime_error("cannot write " + name + ": " + why);
        defineFile(file.temp, name, g, static_cast<int>(level));
        const std::uint64_t bytes = writeChunks(file.temp, name, g, static_cast<int>(level), static_cast<std::size_t>(threads));
        const int checked = checkChunks(file.temp, name, g);
        if (checked == 0) throw std::runtime_error(name + " does not read back as it was written");
        if (!lf::sys::commitAtomic(file, why)) throw std::runtime_error("cannot write " + name + ": " + why);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%s: %ld x %ld values in %ld chunks of %ld x %ld, %.3f GB of chunks (%.1f%% of the values), "
                    "%d chunks read back alike; %.1f s on %ld threads\n",
                    out.c_str(), g.columns(), g.rows(), g.chunks(), g.chunk, g.chunk, static_cast<double>(bytes) / 1e9,
                    100.0 * static_cast<double>(bytes) / (2.0 * static_cast<double>(g.columns() * g.rows())), checked, s,
                    threads);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_chunked_elevation: %s\n", e.what());
        return 1;
    }
    return 0;
}
