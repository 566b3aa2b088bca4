#pragma once
// The yardstick of the benchmarks of large netCDF datasets: the netCDF
// library's own read of a whole 2-D variable z on one thread, as a child
// process runs it (a benchmark's mode), so that its time and peak memory are
// those of a process of its own.
#include <netcdf.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// Reads every value of z with nc_get_vara_short in bands of one row of chunks
// (of 512 rows when z is not chunked), so that the memory stays that of one
// band; prints the count of values and a sum of some of them (so that the
// reads cannot be left out). Returns 0, or 2 when the file or z cannot be
// read.
inline int libraryReadInBands(const std::string& path) {
    int id = -1, z = -1, dims[2], storage = 0;
    if (nc_open(path.c_str(), NC_NOWRITE, &id) != NC_NOERR) return 2;
    std::size_t rows = 0, cols = 0, chunks[2] = {512, 512};
    int st = nc_inq_varid(id, "z", &z);
    if (st == NC_NOERR) st = nc_inq_vardimid(id, z, dims);
    if (st == NC_NOERR) st = nc_inq_dimlen(id, dims[0], &rows);
    if (st == NC_NOERR) st = nc_inq_dimlen(id, dims[1], &cols);
    if (st == NC_NOERR) st = nc_inq_var_chunking(id, z, &storage, chunks);
    const std::size_t band = storage == NC_CHUNKED && chunks[0] > 0 ? chunks[0] : 512;
    std::vector<short> v(st == NC_NOERR ? band * cols : 0);
    long long sum = 0;
    for (std::size_t a = 0; st == NC_NOERR && a < rows; a += band) {
        const std::size_t start[2] = {a, 0}, count[2] = {std::min(band, rows - a), cols};
        st = nc_get_vara_short(id, z, start, count, v.data());
        for (std::size_t k = 0; k < count[0] * cols; k += 4099) sum += v[k];
    }
    nc_close(id);
    if (st != NC_NOERR) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), nc_strerror(st));
        return 2;
    }
    std::printf("%zu values, sample sum %lld\n", rows * cols, sum);
    return 0;
}

} // namespace bench
