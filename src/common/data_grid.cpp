#include "common/data_grid.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace lf {

std::size_t bytesPerValue(ValueType t) {
    switch (t) {
    case ValueType::Float32: return sizeof(float);
    case ValueType::Int16: return sizeof(std::int16_t);
    case ValueType::Float64: break;
    }
    return sizeof(double);
}

const char* dataFileKindName(DataFileKind k) {
    switch (k) {
    case DataFileKind::Text: return "text";
    case DataFileKind::NetcdfClassic: return "netCDF-3 classic";
    case DataFileKind::Netcdf64BitOffset: return "netCDF-3 64-bit offset";
    case DataFileKind::Cdf5: return "CDF-5";
    case DataFileKind::Netcdf4: return "netCDF-4";
    case DataFileKind::Netcdf4Classic: return "netCDF-4 classic model";
    case DataFileKind::NetcdfOther: break;
    case DataFileKind::Memory: return "memory";
    case DataFileKind::GeoTiff: return "GeoTIFF";
    }
    return "netCDF";
}

namespace {

// A large block is backed by huge pages where the system offers them before it
// is touched: faulting in hundreds of megabytes a 4 KiB page at a time costs
// more than reading the values.
DataValues allocate(ValueType t, std::size_t n, std::size_t& bytes) {
    DataValues v;
    v.type = t;
    v.count = n;
    bytes = n * bytesPerValue(t);
    v.bytes.reset(new unsigned char[bytes > 0 ? bytes : 1]);
#ifdef MADV_HUGEPAGE
    unsigned char* d = v.bytes.get();
    if (bytes >= (std::size_t{8} << 20)) {
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const auto first = (reinterpret_cast<std::uintptr_t>(d) + page - 1) / page * page;
        const auto last = (reinterpret_cast<std::uintptr_t>(d) + bytes) / page * page;
        if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);   // advice only
    }
#endif
    return v;
}

} // namespace

DataValues untouchedDataValues(ValueType t, std::size_t n) {
    std::size_t bytes = 0;
    return allocate(t, n, bytes);
}

DataValues zeroedDataValues(ValueType t, std::size_t n) {
    std::size_t bytes = 0;
    DataValues v = allocate(t, n, bytes);
    std::memset(v.bytes.get(), 0, bytes);
    return v;
}

CellCorners DataGrid::cornersOf(int i, int j) const {
    const std::size_t k11 = indexOf(i, j), k21 = indexOf(i + 1, j);
    std::size_t at[4] = {k11, k11 + 1, k21, k21 + 1};
    if (inPart) {
        // Corners (i, j) and (i, j+1) are neighbours in the index order, and
        // so are (i+1, j) and (i+1, j+1): two searches find all four.
        for (int q = 0; q < 4; q += 2) {
            const auto it = std::lower_bound(held.begin(), held.end(), std::uint64_t{at[q]});
            if (it == held.end() || *it != at[q] || it + 1 == held.end() || *(it + 1) != at[q] + 1)
                throw std::logic_error("a cell of a gridded dataset held in part was sampled that it was not read for");
            at[q] = static_cast<std::size_t>(it - held.begin());
            at[q + 1] = at[q] + 1;
        }
    }
    CellCorners c;
    for (int q = 0; q < 4; ++q) {
        c.missing[q] = missingAt(at[q]);
        c.value[q] = c.missing[q] ? 0.0 : valueAt(at[q]);
    }
    return c;
}

} // namespace lf
