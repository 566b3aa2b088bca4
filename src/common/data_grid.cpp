#include "common/data_grid.h"

#include <cstring>
#include <exception>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "common/free_format_bulk_threads.h"

namespace lf {

std::size_t bytesPerValue(ValueType t) {
    switch (t) {
    case ValueType::Float32: return sizeof(float);
    case ValueType::Int16: return sizeof(std::int16_t);
    case ValueType::Float64: break;
    }
    return sizeof(double);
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
    unsigned char* d = v.bytes.get();
    // The first touch of each page (the system clears it) is the slow part;
    // two threads touch the two halves at once.
    const std::size_t half = bytes / 2;
    std::thread other;
    if (bytes >= (std::size_t{8} << 20) && bulkReadThreads() > 1) {
        try {
            other = std::thread([d, half] { std::memset(d, 0, half); });
        } catch (const std::exception&) {
            // no thread to be had: all of it on this one
        }
    }
    if (other.joinable()) {
        std::memset(d + half, 0, bytes - half);
        other.join();
    } else {
        std::memset(d, 0, bytes);
    }
    return v;
}

} // namespace lf
