/*
 * Turns elements of a decoded chunk into the bytes a grid stores. The run function copies a block
 * when source and grid share a representation and order, and otherwise places elements one by one,
 * converting through the single-element function where the representations differ. Elements are
 * moved with memcpy, so neither buffer needs alignment, but they must not overlap.
 */
#include "datasets/chunk_values.h"

#include <cstdint>
#include <cstring>

namespace lf::netcdf {

// Branches on source kind, then size. A Float32 slot suits only a 4-byte float source: other
// sources not going to Int16 write 8 bytes at into, whatever to says.
void toGridValue(const void* values, std::size_t k, ElementType from, ValueType to, unsigned char* into) {
    constexpr std::uint64_t quietNaN64 = 0x7ff8000000000000ull;
    const auto* b = static_cast<const unsigned char*>(values) + k * from.size;
    double d = 0;
    long long s = 0;
    unsigned long long u = 0;
    if (from.kind == ElementKind::Float) {
        if (from.size == 4) {
            float f;
            std::memcpy(&f, b, 4);
            if (to == ValueType::Float32) {
                std::memcpy(into, &f, 4);
                return;
            }
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            // All exponent bits set with a nonzero fraction is a NaN, such as 0x7fc00001;
            // infinity, 0x7f800000, has a zero fraction and is converted below. The NaN's sign and
            // payload are not kept.
            if ((bits & 0x7f800000u) == 0x7f800000u && (bits & 0x007fffffu) != 0) {
                std::memcpy(into, &quietNaN64, 8);
                return;
            }
            d = static_cast<double>(f);
        } else {
            std::memcpy(into, b, 8);   // a double variable is held as double
            return;
        }
        std::memcpy(into, &d, 8);
        return;
    }
    if (from.kind == ElementKind::Signed) {
        switch (from.size) {
        case 1: s = static_cast<signed char>(*b); break;
        case 2: { std::int16_t x; std::memcpy(&x, b, 2); s = x; break; }
        case 4: { std::int32_t x; std::memcpy(&x, b, 4); s = x; break; }
        default: { std::int64_t x; std::memcpy(&x, b, 8); s = x; break; }
        }
        if (to == ValueType::Int16) {
            const auto x = static_cast<std::int16_t>(s);   // a byte or a short: it fits
            std::memcpy(into, &x, 2);
            return;
        }
        // Exact up to 2^53 in magnitude; larger 64-bit integers may be rounded.
        d = static_cast<double>(s);
    } else {
        switch (from.size) {
        case 1: u = *b; break;
        case 2: { std::uint16_t x; std::memcpy(&x, b, 2); u = x; break; }
        case 4: { std::uint32_t x; std::memcpy(&x, b, 4); u = x; break; }
        default: { std::uint64_t x; std::memcpy(&x, b, 8); u = x; break; }
        }
        if (to == ValueType::Int16) {
            const auto x = static_cast<std::int16_t>(u);   // an unsigned byte: it fits
            std::memcpy(into, &x, 2);
            return;
        }
        d = static_cast<double>(u);
    }
    std::memcpy(into, &d, 8);
}

void toGridValues(const void* values, std::size_t k, std::size_t n, ElementType from, ValueType to, bool reversed,
                  unsigned char* into) {
    const std::size_t es = bytesPerValue(to);
    // Equal size alone is not enough: an 8-byte integer has a double's width but must still be
    // converted.
    const bool asStored = from.size == es && ((to == ValueType::Int16 && from.kind == ElementKind::Signed) ||
                                              (to != ValueType::Int16 && from.kind == ElementKind::Float &&
                                               (from.size == 8 || to == ValueType::Float32)));
    const auto* b = static_cast<const unsigned char*>(values) + k * from.size;
    if (asStored && !reversed) {
        std::memcpy(into, b, n * es);
        return;
    }
    for (std::size_t q = 0; q < n; ++q) {
        // Only the destination runs backwards: with n = 4 and reversed, q = 0 lands in slot 3 and
        // q = 3 in slot 0.
        unsigned char* at = into + (reversed ? n - 1 - q : q) * es;
        if (asStored)
            std::memcpy(at, b + q * es, es);
        else
            toGridValue(values, k + q, from, to, at);
    }
}

} // namespace lf::netcdf
